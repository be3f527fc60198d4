// The swap request on any text, read as the swap reads it: the reader never throws, a name it
// lets through cannot leave the application directory, and the response built from the request
// can always be written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "LauncherCommon/Base/HotSwappingRecords.h"
#include "LauncherCommon/Common/Json.h"

using namespace launcher_common::HotSwapping;
using launcher_common::Json::Safe;

namespace {

// Resolves the name below a directory as Windows normalises a path: both separators count, a
// component's trailing blanks go, "." stays and ".." goes up. False when the walk leaves the
// directory, or the name is rooted or names a drive or stream, which no walk can judge.
bool ResolvesInside(const std::string& name)
{
    if ((!name.empty() && (name.front() == '/' || name.front() == '\\')) || name.find(':') != std::string::npos) {
        return false;
    }
    int depth = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        std::string component = name.substr(start, end == std::string::npos ? end : end - start);
        component.erase(component.find_last_not_of(' ') + 1);
        if (component == "..") {
            if (--depth < 0) {
                return false;
            }
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReplaceRequest request;
    from_json(Safe::sparse(text), request);

    ReplaceResponse response;
    response.id = request.id;
    response.file_list = request.file_list;
    response.need_replace_file_list = request.need_replace_file_list;
    response.gameBiz = request.gameBiz;
    for (const ReplaceFileItem& item : request.need_replace_file_list) {
        const bool inside = IsNameInsideDirectory(item.name);
        FUZZ_CHECK(!inside || ResolvesInside(item.name));
        if (!inside) {
            response.reportData.result = 1;
            response.failed_replace_file_list.push_back({item.name, item.download_url, item.md5, 123, "refused"});
        }
    }

    // Every text came out of a JSON parse, so it is valid UTF-8 and the response has a text form.
    const nlohmann::json responseJson = response;
    const std::string responseText = Safe(responseJson).sdump();
    FUZZ_CHECK(!responseText.empty());
    ReplaceRequest echoed;
    from_json(Safe::sparse(responseText), echoed);
    FUZZ_CHECK(echoed.need_replace_file_list.size() == request.need_replace_file_list.size());
    return 0;
}
