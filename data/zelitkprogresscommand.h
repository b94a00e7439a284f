#pragma once
// ITK observer that prints a process object's progress on standard output.
// This header pulls in ITK's command header: include it from ITK-side sources only.
#include <itkCommand.h>

namespace TVX {

class zelItkProgressCommand : public itk::Command
{
public:
    using Self = zelItkProgressCommand;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);

    void Execute(itk::Object *caller, const itk::EventObject &event) override;
    void Execute(const itk::Object *caller, const itk::EventObject &event) override;

protected:
    zelItkProgressCommand() = default;
    ~zelItkProgressCommand() override = default;

private:
    // Last whole percentage printed: writers report far more often than that.
    int m_lastPercent = -1;
};

} // namespace TVX
