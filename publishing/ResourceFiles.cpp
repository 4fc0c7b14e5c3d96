/*
 * Writes go through ResourceUpdate and reads through ResourceFileReader or the caller's
 * ProgramResources lookup. Each Embed call is one Begin, Add and Commit on the executable, so a
 * failure at any step leaves the file as it was. Extraction first loads a resource's bytes into
 * memory, then writes them through a ReplacementFile that is renamed over the output only when
 * complete.
 */
#include "publishing/ResourceFiles.h"

#include "publishing/ReplacementFile.h"
#include "publishing/ResourceUpdate.h"
#include "publishing/container/ResourceContainer.h"

namespace kelvara {
namespace {

// Fills the message only when the caller asked for one, and always returns false so a caller can
// return its result directly.
bool Report(std::string* error, std::string message) {
    if (error != nullptr) *error = std::move(message);
    return false;
}

// One update of the file that adds one resource, from memory or from a file.
template <typename AddStep>
bool EmbedOne(const std::string& executable, std::string* error, AddStep add) {
    ResourceUpdate update;
    // Short-circuiting runs the add step only after Begin succeeds, and Commit only after the add
    // step. After any failure, update.Error() holds the first failure's message, because a failed
    // update keeps its message.
    if (update.Begin(executable) && add(update) && update.Commit()) return true;
    return Report(error, update.Error());
}

bool LoadModuleResource(const std::string& module, const ResourceId& type, const ResourceId& name,
                        const ProgramResources& program, std::string& bytes, std::string& error) {
    // The match is exact: any other string, "This" included, is opened as a file path.
    if (module == kThisModule) {
        // With no lookup given, the running program counts as having no resources.
        std::optional<std::string> found = program ? program(type, name) : std::nullopt;
        if (!found) {
            error = "the program has no resource " + DescribeResourceId(name) + " of type " + DescribeResourceId(type);
            return false;
        }
        bytes = std::move(*found);
        return true;
    }
    ResourceFileReader reader;
    if (!reader.Open(module, error)) return false;
    const ResourceEntry* entry = reader.Find(type, name);
    if (entry == nullptr) {
        error = module + " has no resource " + DescribeResourceId(name) + " of type " + DescribeResourceId(type);
        return false;
    }
    return reader.Read(*entry, bytes, error);
}

bool WriteResourceFile(const std::string& path, std::string_view bytes, std::string& error) {
    // The bytes decide, not the path. An ELF image starts from 0777 and gets WithExecuteBits;
    // anything else starts from 0666 with no adjustment.
    const bool program = IsElfExecutable(MemoryByteSource(bytes));
    ReplacementFile file;
    // For an existing target of mode 0640, WithExecuteBits gives 0640 | ((0640 & 0444) >> 2) =
    // 0640 | 0110 = 0750.
    if (!file.Create(path, program ? kNewProgramMode : kNewFileMode, error, program ? WithExecuteBits : nullptr)) {
        return false;
    }
    if (!file.Write(bytes)) {
        error = "cannot write " + path;
        return false;
    }
    // Only this step touches the target; an earlier return lets the ReplacementFile remove its
    // temporary.
    return file.Replace(error);
}

}  // namespace

bool EmbedResourceBytes(const std::string& executable, std::uint16_t id, std::string_view bytes,
                        const std::optional<ResourceId>& type, std::string* error) {
    return EmbedOne(executable, error, [&](ResourceUpdate& update) {
        // With no type given, the id serves as both type and name: id 7 becomes type 7, name 7.
        return update.Add(type.value_or(ResourceId(id)), id, kDefaultResourceLanguage, bytes);
    });
}

bool EmbedResourceString(const std::string& executable, std::uint16_t id, const std::string& contents,
                         const std::optional<ResourceId>& type, std::string* error) {
    // Only contents.size() bytes are passed, so there is no terminator, but NUL bytes inside the
    // text are kept.
    return EmbedResourceBytes(executable, id, contents, type, error);
}

bool EmbedResourceFile(const std::string& executable, std::uint16_t id, const std::string& path,
                       const std::optional<ResourceId>& type, std::string* error) {
    return EmbedOne(executable, error, [&](ResourceUpdate& update) {
        return update.AddFile(type.value_or(ResourceId(id)), id, kDefaultResourceLanguage, path);
    });
}

bool ExtractTypedResourceToFile(const std::string& module, const ResourceId& type, std::uint16_t id,
                                const std::string& outputPath, const ProgramResources& program, std::string* error) {
    std::string bytes;
    std::string message;
    // One message serves both steps. If loading fails, nothing is written, and the first failing
    // step's reason is reported.
    if (!LoadModuleResource(module, type, id, program, bytes, message) ||
        !WriteResourceFile(outputPath, bytes, message)) {
        return Report(error, message);
    }
    return true;
}

bool ExtractResourceToFile(const std::string& module, std::uint16_t id, const std::string& outputPath,
                           const ProgramResources& program, std::string* error) {
    return ExtractTypedResourceToFile(module, id, id, outputPath, program, error);
}

bool ResourceExists(std::uint16_t id, const ProgramResources& program) {
    // Only the running program's lookup is asked; no module file is read.
    return program && program(id, id).has_value();
}

std::string LoadResourceText(const std::string& module, std::uint16_t id, const ProgramResources& program) {
    std::string bytes;
    std::string error;
    if (!LoadModuleResource(module, id, id, program, bytes, error)) return {};
    // Cut at the first NUL, or the whole bytes when there is none. The load error is dropped, so a
    // missing module or resource gives an empty string.
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace kelvara
