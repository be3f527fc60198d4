/*
 * Writes a whole document from scratch. Its sections, in the document's iteration order, are
 * formatted into lines, joined, and written atomically to the path. The result tells whether that
 * write succeeded.
 */
#include "LauncherCommon/Common/IniFreshWriter.h"

#include "LauncherCommon/Common/AtomicFile.h"
#include "LauncherCommon/Common/IniFormat.h"

IniFreshWriter::IniFreshWriter(const std::wstring& path, bool pretty) : path_(path), pretty_(pretty) {}

bool IniFreshWriter::generate(const IniData& document) const
{
    std::vector<std::string> lines;
    for (const auto& [name, section] : document) {
        AppendIniSectionLines(lines, name, section, pretty_);
    }
    return WriteFileAtomically(path_, JoinIniLines(lines));
}
