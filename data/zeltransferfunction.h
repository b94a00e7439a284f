#pragma once
// Voxel value to colour and opacity mapping of one rendered volume, with the
// nine named presets of the volume dock.
#include <vtkColorTransferFunction.h>
#include <vtkLookupTable.h>
#include <vtkObject.h>
#include <vtkPiecewiseFunction.h>
#include <vtkSmartPointer.h>

#include <string>
#include <utility>
#include <vector>

namespace TVX {

class zelTransferFunction : public vtkObject
{
public:
    static zelTransferFunction *New();
    vtkTypeMacro(zelTransferFunction, vtkObject);
    void PrintSelf(ostream &os, vtkIndent indent) override;

    // The nine preset names, in preset-index order.
    static std::vector<std::string> GetPresetNames();

    // Rebuilds the three functions for `preset` over Min..Max.
    void ApplyPreset();
    // Scalar opacity := (Min, 0), (lower, 0), (upper, 1), (Max, 1).
    void SetOpacityRamp(double lower, double upper);
    // Keeps a built copy of `table` and lays its colours out over Min..Min+Max.
    void SetLookupTable(vtkLookupTable *table);

    vtkPiecewiseFunction *GetScalarOpacity() const { return ScalarOpacity; }
    vtkPiecewiseFunction *GetGradientOpacity() const { return GradientOpacity; }
    vtkColorTransferFunction *GetColorTransfer() const { return ColorTransfer; }
    vtkLookupTable *GetLookupTable() const { return LookupTable; }

    vtkSetMacro(Min, int);
    vtkGetMacro(Min, int);
    vtkSetMacro(Max, int);
    vtkGetMacro(Max, int);

    // Index 0..8 of the preset ApplyPreset builds; set by the caller first.
    int preset = 0;
    // (scalar value, opacity) of the scalar-opacity function, refilled when the
    // volume dock applies a preset.
    std::vector<std::pair<double, double>> opacityPairs;

protected:
    zelTransferFunction();
    ~zelTransferFunction() override;

private:
    zelTransferFunction(const zelTransferFunction &) = delete;
    void operator=(const zelTransferFunction &) = delete;

    void buildColorsFromTable();

    vtkSmartPointer<vtkPiecewiseFunction> ScalarOpacity;
    vtkSmartPointer<vtkPiecewiseFunction> GradientOpacity;
    vtkSmartPointer<vtkColorTransferFunction> ColorTransfer;
    vtkSmartPointer<vtkLookupTable> LookupTable;
    int Min = 0;
    int Max = 0; // width of the scalar range, not its upper end
};

} // namespace TVX
