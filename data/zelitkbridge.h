#pragma once
// Moves or copies between ITK images and vtkImageData: the voxel buffer, spacing, origin and
// the index region <-> extent, one component. The VTK side has no direction, so the
// ITK direction is ignored one way and left at identity the other way.
//
// Instantiated for char, unsigned char, short, unsigned short, int, unsigned int,
// float and double. Only ITK forward declarations here; callers include ITK themselves.
class vtkImageData;

namespace itk {
template <typename TPixel, unsigned int VImageDimension> class Image;
template <typename TObjectType> class SmartPointer;
} // namespace itk

namespace TVX {

template <class T>
using zelItkVolume = itk::Image<T, 3>;

// New vtkImageData (one reference, owned by the caller) or null. Takes over the
// caller's reference to the ITK image and releases it in every case. When that
// reference was the only one and the image owned its buffer, the buffer itself
// moves to the VTK side (no copy); otherwise it is copied and the ITK image let go. Failures print
// "Error in ITK to VTK conversion: " and the reason on stderr.
template <class T>
vtkImageData *itkImageToVtk(itk::SmartPointer<zelItkVolume<T>> &&image);

// New ITK image, or null when the input is null, has another scalar type than T,
// more than one component, or can't be allocated.
template <class T>
itk::SmartPointer<zelItkVolume<T>> vtkToItk(vtkImageData *image);

// VTK scalar type code matching T (VTK_SHORT for short, ...).
template <class T>
int zelVtkScalarTypeOf();

} // namespace TVX
