/*
 * Looks up project.projectId in YAML text through one C-named entry, so that the module can be
 * loaded and the function found by name.
 */
#include "app/cloud/yaml_module/yaml_module.h"

#include <yaml-cpp/yaml.h>

#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool corvane_yaml_read_project_id(
    const char* bytes, std::size_t size, std::string* id, bool* quoted)
{
    // Checked against the application's declaration of this entry.
    static_assert(std::is_same_v<corvane::yaml::ReadProjectId, decltype(&corvane_yaml_read_project_id)>);
    try {
        // The text is copied with its length, so it needs no terminating zero.
        const YAML::Node document = YAML::Load(std::string(bytes, size));
        if (!document.IsMap())
            return false;
        const YAML::Node project = document["project"];
        if (!project.IsMap())
            return false;
        const YAML::Node value = project["projectId"];
        // The outputs are written only past this check; on false they keep their values.
        if (!value.IsScalar())
            return false;
        *id = value.Scalar();
        *quoted = value.Tag() == "!";
        return true;
    } catch (const YAML::Exception&) {
        return false;
    }
}
