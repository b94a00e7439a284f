#pragma once
// The file-format tests start as the program does: our ITK readers and writers
// registered and the libraries' warning windows off, so error events never fire.
#include "data/zelitkfactories.h"

#include <itkObject.h>
#include <vtkObject.h>

#include <gtest/gtest.h>

namespace voltest {

class QuietLibrariesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TVX::registerItkFactories();
        vtkObject::GlobalWarningDisplayOff();
        itk::Object::GlobalWarningDisplayOff();
    }
};

} // namespace voltest
