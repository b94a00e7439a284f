/*
 * Passes a mesh through unchanged while stepping over its points to fire progress events, which an
 * observer installed by the constructor prints. The pipeline finishes the upstream filter before
 * this one runs, so the lines trace the walk, not the upstream work.
 */
#include "data/zelpolydataprogresscommand.h"

#include <vtkCallbackCommand.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace TVX {

vtkStandardNewMacro(zelPolyDataProgressCommand);

zelPolyDataProgressCommand::zelPolyDataProgressCommand()
{
    // AddObserver keeps its own reference, so the observer outlives this scope; the client data is
    // a plain pointer and makes no reference cycle.
    auto observer = vtkSmartPointer<vtkCallbackCommand>::New();
    observer->SetCallback(printProgress);
    observer->SetClientData(this);
    AddObserver(vtkCommand::ProgressEvent, observer);
}

void zelPolyDataProgressCommand::printProgress(vtkObject *, unsigned long, void *clientData, void *callData)
{
    auto *self = static_cast<zelPolyDataProgressCommand *>(clientData);
    const double progress = callData ? *static_cast<double *>(callData) : self->GetProgress();
    const int percent = static_cast<int>(std::floor(progress * 100));
    if (percent == self->lastPercent)
        return;
    self->lastPercent = percent;
    std::cout << "Progress: " << progress << std::endl;
}

int zelPolyDataProgressCommand::RequestData(vtkInformation *, vtkInformationVector **inputVector,
                                            vtkInformationVector *outputVector)
{
    vtkPolyData *input = vtkPolyData::GetData(inputVector[0]);
    vtkPolyData *output = vtkPolyData::GetData(outputVector);
    if (!input || !output)
        return 1;
    const vtkIdType n = input->GetNumberOfPoints();
    // 1000 points and 20 steps give a stride of 50 and events from 0 to 0.95; an empty mesh skips
    // the loop and its division.
    const vtkIdType stride = std::max<vtkIdType>(1, n / std::max(1, steps));
    for (vtkIdType k = 0; k < n; k += stride)
        UpdateProgress(static_cast<double>(k) / static_cast<double>(n));
    output->ShallowCopy(input);
    return 1;
}

} // namespace TVX
