#pragma once

namespace TVX {
// Switches off ITK's global warning output (kept here: ITK headers stay in data/).
void silenceItkWarnings();
} // namespace TVX
