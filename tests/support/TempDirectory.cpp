// The temporary directory of one test.
#include "support/TempDirectory.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace kf::test {

TempDirectory::TempDirectory()
{
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "kf-test-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data()) != nullptr) {
        path_ = pattern;
    }
}

TempDirectory::~TempDirectory()
{
    std::error_code error;
    if (!path_.empty()) {
        std::filesystem::remove_all(path_, error);
    }
}

} // namespace kf::test
