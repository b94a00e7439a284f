/*
 * Prints the progress of an ITK process object when its whole percentage changes. Both Execute
 * overloads end in the const one, which ignores the event type and callers that aren't process
 * objects.
 */
#include "data/zelitkprogresscommand.h"

#include <itkProcessObject.h>

#include <cmath>
#include <iostream>

namespace TVX {

void zelItkProgressCommand::Execute(itk::Object *caller, const itk::EventObject &event)
{
    Execute(static_cast<const itk::Object *>(caller), event);
}

void zelItkProgressCommand::Execute(const itk::Object *caller, const itk::EventObject &)
{
    const auto *process = dynamic_cast<const itk::ProcessObject *>(caller);
    if (!process)
        return;
    const float progress = process->GetProgress();
    // The small addend offsets float rounding: 0.29f times 100 is 28.9999992, which would floor to
    // 28 instead of 29.
    const int percent = int(std::floor(double(progress) * 100.0 + 1e-6));
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    std::cout << process->GetNameOfClass() << " Progress: " << progress << std::endl;
}

} // namespace TVX
