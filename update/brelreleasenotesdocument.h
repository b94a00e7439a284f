#pragma once
// Lays the release notes' model out as a QTextDocument built with QTextCursor (no
// HTML reaches Qt): headings, paragraphs, list items, emphasis, pre/code, links and
// one level of tables, within the window's budgets (ReleaseNotesLimits): long words
// and long pre lines are broken, and whatever passes a budget is cut with our line. The document is the caller's; undo is off.
#include "update/brelreleasenotes.h"

class QTextDocument;

namespace BRELLIK_NAMESPACE {

// Fills the empty `document` from `model`.
void buildReleaseNotesDocument(const ReleaseNotesModel &model, QTextDocument &document);

// Fills the empty `document` with one line of plain text.
void buildReleaseNotesLine(const QString &line, QTextDocument &document);

} // namespace BRELLIK_NAMESPACE
