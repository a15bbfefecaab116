#pragma once

// What the project file reader module (libcorvane_yaml.so) offers the application library.
// Both sides are built together by the same compiler, so standard library types may cross.

#include <string>

namespace corvane::yaml {

// The text at project.projectId of a YAML document, when the document is a map whose "project"
// is a map holding a scalar "projectId"; `quoted` tells whether it was written in quotes (a
// plain scalar may read as a number, a boolean or null). False when there is no such scalar or
// the document is not valid YAML.
using ReadProjectId = bool (*)(const char* bytes, std::size_t size, std::string* id, bool* quoted);

inline constexpr const char* kReadProjectIdName = "corvane_yaml_read_project_id";

} // namespace corvane::yaml
