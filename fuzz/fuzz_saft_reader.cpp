// Arbitrary bytes as a SAF-T file: the reader hands over parties whose fields stay within
// their bound, or stops with a SaftError; never anything else. Each party compared with its
// own values agrees, and folding a folded text changes nothing.
#include "cli/io/FileDescriptor.h"
#include "cli/saft/FoldedText.h"
#include "cli/saft/PartyComparison.h"
#include "cli/saft/SaftError.h"
#include "cli/saft/SaftReader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace nifcheck {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 60'000) // the whole input must fit the pipe
        return 0;
    int ends[2];
    if (pipe(ends) != 0)
        return 0;
    const FileDescriptor readEnd(ends[0]);
    {
        const FileDescriptor writeEnd(ends[1]);
        if (write(writeEnd.get(), data, size) != ssize_t(size))
            return 0;
    }
    SaftReader reader(readEnd.get(), QStringLiteral("fuzz input"));
    try {
        while (const std::optional<SaftParty> party = reader.next()) {
            const std::array<QString, 4> values = fileValuesOf(*party);
            for (const QString& value : {party->id, party->taxId, party->name, party->city})
                if (value.size() > SaftReader::LongestField)
                    __builtin_trap();
            if (!differencesOf(*party, {values[0], values[1], values[2], values[3]}).empty())
                __builtin_trap();
            const QString folded = foldedText(party->name);
            if (foldedText(folded) != folded)
                __builtin_trap();
        }
    } catch (const SaftError&) {
    }
    return 0;
}

} // namespace nifcheck
