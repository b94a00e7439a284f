/*
 * Checks which ITK IO factories get registered and what the progress command prints. The
 * registration test compares ITK's process-wide factory list with a fixed sequence. The printing
 * test captures stdout, first calling the command directly with objects that must print nothing,
 * then attaching it as an observer to a stub process object that fires progress events.
 */
#include "data/zelitkfactories.h"
#include "data/zelitkprogresscommand.h"

#include <itkObjectFactoryBase.h>
#include <itkProcessObject.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

class FakeProcess : public itk::ProcessObject
{
public:
    using Self = FakeProcess;
    using Pointer = itk::SmartPointer<Self>;
    itkNewMacro(Self);
    itkTypeMacro(FakeProcess, ProcessObject);
    void report(float p) { UpdateProgress(p); }

protected:
    FakeProcess() = default;
};

int lineCount(const std::string &text)
{
    return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// Order matters because ITK asks its factories in turn when creating an object. The second call
// must add nothing, and a factory registered elsewhere in the process would also break the exact
// comparison.
TEST(ItkFactories, RegistersTheTwentyFactoriesInOrderOnce)
{
    TVX::registerItkFactories();
    TVX::registerItkFactories();
    const std::vector<std::string> expected = {
        "BioRadImageIOFactory", "GDCMImageIOFactory", "MetaImageIOFactory", "PNGImageIOFactory",
        "VTKImageIOFactory", "GiplImageIOFactory", "LSMImageIOFactory", "NiftiImageIOFactory",
        "StimulateImageIOFactory", "JPEGImageIOFactory", "TIFFImageIOFactory", "NrrdImageIOFactory",
        "BMPImageIOFactory", "BYUMeshIOFactory", "FreeSurferAsciiMeshIOFactory",
        "FreeSurferBinaryMeshIOFactory", "GiftiMeshIOFactory", "OBJMeshIOFactory", "OFFMeshIOFactory",
        "VTKPolyDataMeshIOFactory"};
    std::vector<std::string> names;
    for (itk::ObjectFactoryBase *f : itk::ObjectFactoryBase::GetRegisteredFactories())
        names.push_back(f->GetNameOfClass());
    EXPECT_EQ(names, expected);
}

TEST(ItkProgressCommand, PrintsOnlyForProcessObjectsAndOncePerWholePercent)
{
    auto command = TVX::zelItkProgressCommand::New();
    EXPECT_STREQ(command->GetNameOfClass(), "Command");
    itk::ProgressEvent event;

    testing::internal::CaptureStdout();
    // The casts pick the non-const and const overloads; a bare nullptr would be ambiguous.
    command->Execute(static_cast<itk::Object *>(nullptr), event);
    command->Execute(static_cast<const itk::Object *>(nullptr), event);
    itk::Object::Pointer notProcess = itk::Object::New();
    command->Execute(notProcess.GetPointer(), event);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    auto process = FakeProcess::New();
    process->AddObserver(itk::ProgressEvent(), command);
    testing::internal::CaptureStdout();
    // These 1001 reports, 0.1 percent apart, may print one line for each whole percent from 0 to
    // 100, so at most 101; the lower bound of 100 tolerates one lost to rounding.
    for (int i = 0; i <= 1000; ++i)
        process->report(float(i) / 1000.0f);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LE(lineCount(out), 101);
    EXPECT_GE(lineCount(out), 100);
    EXPECT_EQ(out.rfind("FakeProcess Progress: 0\n", 0), 0u) << out.substr(0, 80);
    EXPECT_NE(out.find("FakeProcess Progress: 0.5\n"), std::string::npos);
    EXPECT_NE(out.find("FakeProcess Progress: 1\n"), std::string::npos);
}

TEST(ItkProgressCommand, CreateAnotherGivesAFreshCommand)
{
    auto command = TVX::zelItkProgressCommand::New();
    itk::LightObject::Pointer other = command->CreateAnother();
    ASSERT_TRUE(other);
    // CreateAnother returns a LightObject pointer, so the cast proves the concrete type.
    EXPECT_NE(dynamic_cast<TVX::zelItkProgressCommand *>(other.GetPointer()), nullptr);
}
