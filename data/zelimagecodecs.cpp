/*
 * Opens the codecs library at run time, finds the writer by its mangled name and sends every write
 * through that one pointer, or hands back the stored load error.
 */
#include "data/zelimagecodecs.h"

#include <opencv2/imgcodecs.hpp>

#include <dlfcn.h>
#include <mutex>
#include <type_traits>
#include <vector>

namespace TVX {

namespace {

using Imwrite = bool (*)(const cv::String &, cv::InputArray, const std::vector<int> &);
// Only the declaration is taken, in an unevaluated context: nothing links the codecs.
static_assert(std::is_same<decltype(static_cast<Imwrite>(&cv::imwrite)), Imwrite>::value,
              "cv::imwrite keeps the signature looked up below");

// The Itanium name of that declaration.
constexpr const char *kImwriteSymbol =
    "_ZN2cv7imwriteERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEERKNS_11_InputArrayERKSt6vectorIiSaIiEE";

// Once loaded, either `imwrite` is set or `error` says why not.
struct Codecs
{
    Imwrite imwrite = nullptr;
    std::string error;
};

// A failed load is kept too: later calls get the same error, with no second attempt.
const Codecs &codecs()
{
    static Codecs loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        // RTLD_NOW makes unresolved symbols fail here, not in the middle of a write. The handle is
        // never closed, as `imwrite` points into the library.
        void *library = ::dlopen(QV_OPENCV_IMGCODECS, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char *error = ::dlerror();
            loaded.error = std::string("OpenCV's image codecs could not be loaded: ") + (error ? error : "");
            return;
        }
        loaded.imwrite = reinterpret_cast<Imwrite>(::dlsym(library, kImwriteSymbol));
        if (!loaded.imwrite)
            loaded.error = std::string("OpenCV's image codecs have no image writer (") + QV_OPENCV_IMGCODECS + ")";
    });
    return loaded;
}

} // namespace

bool zelImwrite(const std::string &file, const cv::Mat &image, std::string &why)
{
    const Codecs &c = codecs();
    if (!c.imwrite) {
        why = c.error;
        return false;
    }
    // `why` stays untouched here, even when the writer returns false.
    return c.imwrite(file, image, std::vector<int>());
}

} // namespace TVX
