#pragma once
// Pass-through mesh filter that reports progress while it steps over the points;
// chained after the mesh readers, cleaners and decimation.
#include <vtkPolyDataAlgorithm.h>

namespace TVX {

class zelPolyDataProgressCommand : public vtkPolyDataAlgorithm
{
public:
    // Comes with an observer that prints "Progress: " lines.
    static zelPolyDataProgressCommand *New();
    vtkTypeMacro(zelPolyDataProgressCommand, vtkPolyDataAlgorithm);

    int steps = 20;

protected:
    zelPolyDataProgressCommand();
    ~zelPolyDataProgressCommand() override = default;
    int RequestData(vtkInformation *request, vtkInformationVector **inputVector,
                    vtkInformationVector *outputVector) override;

private:
    zelPolyDataProgressCommand(const zelPolyDataProgressCommand &) = delete;
    void operator=(const zelPolyDataProgressCommand &) = delete;

    static void printProgress(vtkObject *caller, unsigned long event, void *clientData, void *callData);
    int lastPercent = -1; // a line only when the whole percentage changes
};

} // namespace TVX
