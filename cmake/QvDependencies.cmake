# Third-party packages, each wrapped in one interface target (qv::qt, qv::vtk, ...)
# so the subsystem libraries say what they use and nothing more.

find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Network OpenGL Test)

set(QV_VTK_COMPONENTS
  CommonColor CommonComputationalGeometry CommonCore CommonDataModel CommonExecutionModel
  CommonMath CommonMisc CommonSystem CommonTransforms
  FiltersCore FiltersExtraction FiltersGeneral FiltersGeometry FiltersHybrid FiltersModeling
  FiltersSources FiltersStatistics FiltersTexture
  ImagingColor ImagingCore ImagingGeneral ImagingHybrid ImagingMath ImagingSources
  ImagingStatistics ImagingStencil
  IOCore IOExport IOGeometry IOImage IOImport IOLegacy IOPLY IOXML
  InteractionImage InteractionStyle InteractionWidgets
  RenderingAnnotation RenderingCore RenderingFreeType RenderingImage RenderingLOD
  RenderingOpenGL2 RenderingVolume RenderingVolumeOpenGL2 RenderingUI
  GUISupportQt RenderingQt)
find_package(VTK 9.1 REQUIRED COMPONENTS ${QV_VTK_COMPONENTS})

# The IO factories are registered by the program itself, in its own order.
set(ITK_NO_IO_FACTORY_REGISTER_MANAGER 1)
find_package(ITK 5.2 REQUIRED COMPONENTS
  ITKCommon ITKIOImageBase ITKIOMeshBase ITKIOGDCM ITKIOMeta ITKIONIFTI ITKIONRRD ITKIOGIPL
  ITKIOLSM ITKIOBioRad ITKIOStimulate ITKIOJPEG ITKIOPNG ITKIOTIFF ITKIOBMP ITKIOVTK
  ITKIOMeshBYU ITKIOMeshFreeSurfer ITKIOMeshGifti ITKIOMeshOBJ ITKIOMeshOFF ITKIOMeshVTK
  ITKIORAW ITKImageIntensity ITKImageGrid ITKImageFilterBase ITKThresholding ITKGDCM)

# DCMTK comes with ITK's Debian package; its RLE decoder is the fast one.
find_package(DCMTK CONFIG REQUIRED)
find_package(charls 2.4 REQUIRED)
find_package(OpenCV 4 REQUIRED COMPONENTS core imgproc imgcodecs)
find_package(pugixml REQUIRED)
find_package(spdlog REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(TIFF REQUIRED)
find_package(LibXml2 REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)

add_library(qv_dep_qt INTERFACE)
target_link_libraries(qv_dep_qt INTERFACE Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::OpenGL)
add_library(qv::qt ALIAS qv_dep_qt)

add_library(qv_dep_vtk INTERFACE)
target_link_libraries(qv_dep_vtk INTERFACE ${VTK_LIBRARIES})
add_library(qv::vtk ALIAS qv_dep_vtk)

add_library(qv_dep_itk INTERFACE)
# ITK 5.2's imported targets carry almost no include directories.
target_include_directories(qv_dep_itk SYSTEM INTERFACE ${ITK_INCLUDE_DIRS})
target_link_libraries(qv_dep_itk INTERFACE ${ITK_LIBRARIES})
target_compile_definitions(qv_dep_itk INTERFACE ITK_NO_IO_FACTORY_REGISTER_MANAGER)
add_library(qv::itk ALIAS qv_dep_itk)

# DICOM decoding beside GDCM's: DCMTK's RLE decoder, and the JPEG-LS and JPEG 2000
# header readers GDCM calls (CharLS, OpenJPEG) for the import's checks.
add_library(qv_dep_dcmtk INTERFACE)
target_link_libraries(qv_dep_dcmtk INTERFACE DCMTK::dcmdata charls PkgConfig::OPENJP2)
add_library(qv::dcmtk ALIAS qv_dep_dcmtk)

# Zeiss LSM files are read with libtiff itself: ITK's TIFF reader cannot skip
# the thumbnail pages between the full ones.
add_library(qv_dep_tiff INTERFACE)
target_link_libraries(qv_dep_tiff INTERFACE TIFF::TIFF)
add_library(qv::tiff ALIAS qv_dep_tiff)

# The image codecs (and GDAL behind them) are loaded when a slice export first
# writes, not linked: see data/zelimagecodecs.h. Tests that read images back link them.
add_library(qv_dep_opencv INTERFACE)
target_include_directories(qv_dep_opencv SYSTEM INTERFACE ${OpenCV_INCLUDE_DIRS})
target_link_libraries(qv_dep_opencv INTERFACE opencv_core opencv_imgproc ${CMAKE_DL_LIBS})
target_compile_definitions(qv_dep_opencv INTERFACE
  QV_OPENCV_IMGCODECS="$<TARGET_SONAME_FILE_NAME:opencv_imgcodecs>")
add_library(qv::opencv ALIAS qv_dep_opencv)
add_library(qv_dep_opencv_codecs INTERFACE)
target_link_libraries(qv_dep_opencv_codecs INTERFACE qv_dep_opencv opencv_imgcodecs)
add_library(qv::opencv_codecs ALIAS qv_dep_opencv_codecs)

# The update service's SHA-256 (Qt's own is slower than a local download).
add_library(qv_dep_crypto INTERFACE)
target_link_libraries(qv_dep_crypto INTERFACE OpenSSL::Crypto)
add_library(qv::crypto ALIAS qv_dep_crypto)

# The release notes' HTML parser (its own depth limit, no network).
add_library(qv_dep_xml INTERFACE)
target_link_libraries(qv_dep_xml INTERFACE LibXml2::LibXml2)
add_library(qv::xml ALIAS qv_dep_xml)

add_library(qv_dep_misc INTERFACE)
target_link_libraries(qv_dep_misc INTERFACE pugixml::pugixml spdlog::spdlog Threads::Threads PkgConfig::FONTCONFIG ZLIB::ZLIB)
add_library(qv::misc ALIAS qv_dep_misc)

# The program's allocator. A markup is a tree of hundreds of small VTK objects in
# each view, and glibc's free coalesces each of them into a fragmented heap: half
# of a Delete Selected of 1 000 rulers went there. jemalloc frees into size-class
# slabs. The sanitizer and fuzz builds keep their runtimes' own allocator.
add_library(qv_dep_allocator INTERFACE)
if(NOT QV_SANITIZE AND NOT QV_SANITIZE_THREAD AND NOT QV_FUZZ)
  find_library(QV_JEMALLOC_LIBRARY NAMES jemalloc REQUIRED)
  # Linked even where nothing names it: it is there to replace malloc.
  target_link_libraries(qv_dep_allocator INTERFACE
    "-Wl,--push-state,--no-as-needed" ${QV_JEMALLOC_LIBRARY} "-Wl,--pop-state")
endif()
add_library(qv::allocator ALIAS qv_dep_allocator)
