// Private copies of the caller's options, and resolving the program against the PATH of the
// child's own environment.
#include "termwell_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Used only when the environment copy has no PATH entry at all; an entry of just "PATH=" counts as
// present and gives an empty search path instead.
constexpr const char* defaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// The execute-permission test, made where the child will look: a relative candidate is
// resolved by the kernel after the child changed into the working directory.
int checkExecutable(const char* candidate, const char* workingDirectory)
{
    // An absolute candidate ignores the working directory. A relative one without a working
    // directory is tested against this process's own current directory.
    if (candidate[0] == '/' || !workingDirectory || !*workingDirectory)
        return access(candidate, X_OK) == 0 ? 0 : errno;
    size_t directoryLength = std::strlen(workingDirectory);
    size_t candidateLength = std::strlen(candidate);
    if (directoryLength > SIZE_MAX - candidateLength - 2)
        return ENAMETOOLONG;
    // The two extra bytes hold a possible joining slash and the terminating null.
    char* joined = static_cast<char*>(std::malloc(directoryLength + candidateLength + 2));
    if (!joined)
        return ENOMEM;
    std::memcpy(joined, workingDirectory, directoryLength);
    size_t at = directoryLength;
    if (at == 0 || joined[at - 1] != '/')
        joined[at++] = '/';
    std::memcpy(joined + at, candidate, candidateLength + 1);
    // The errno value is saved before the buffer is freed, so the caller gets the reason access
    // gave.
    int result = access(joined, X_OK) == 0 ? 0 : errno;
    std::free(joined);
    return result;
}

// The first matching entry wins, and the result points into the options' own string, so it must
// not be freed or outlive them.
const char* searchPathOf(const PtySpawnOptions* options)
{
    for (int32_t i = 0; i < options->environmentCount && options->environment; ++i) {
        const char* entry = options->environment[i];
        if (entry && std::strncmp(entry, "PATH=", 5) == 0)
            return entry + 5;
    }
    return defaultSearchPath;
}

} // namespace

extern "C" {

// Makes a deep copy with extraSlots null entries after the strings. Because pty_free_string_vector
// finds the end by a null entry, a vector that will be passed to it needs at least one extra slot.
// On failure *copy stays null and nothing is left allocated.
int32_t pty_copy_string_vector(
    const char* const* source, int32_t count, int32_t extraSlots, char*** copy, PtyError* error)
{
    *copy = nullptr;
    // The sum is taken in 64 bits because 2147483647 + 1 would overflow int32_t before it could be
    // compared.
    if (count < 0 || extraSlots < 0 || static_cast<int64_t>(count) + extraSlots > INT32_MAX) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid string vector length");
        return 0;
    }
    if (!source && count > 0) {
        pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22,
            "spawn string vector contains a null entry");
        return 0;
    }
    // All entries are checked before anything is allocated, since strdup must not be given null
    // and a null entry would also end the copied vector early.
    for (int32_t i = 0; i < count; ++i) {
        if (!source[i]) {
            pty_error_set(error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22,
                "spawn string vector contains a null entry");
            return 0;
        }
    }
    // calloc zeroes the slots, so count 2 with extraSlots 1 gives three slots with the last one
    // already null.
    auto* vector = static_cast<char**>(std::calloc(static_cast<size_t>(count) + extraSlots, sizeof(char*)));
    if (!vector) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "allocating spawn string vector failed");
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        vector[i] = strdup(source[i]);
        if (!vector[i]) {
            // The failed slot holds null, so the walk stops there and frees exactly the strings
            // copied so far.
            pty_free_string_vector(vector);
            pty_error_set(
                error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "copying spawn string failed");
            return 0;
        }
    }
    *copy = vector;
    return 1;
}

void pty_free_string_vector(char** vector)
{
    if (!vector)
        return;
    for (char** entry = vector; *entry; ++entry)
        std::free(*entry);
    std::free(vector);
}

// Overwrites copy without freeing what it held, so it must not own strings on entry. On success
// the caller releases it with pty_unix_free_options.
int32_t pty_unix_clone_options(const PtySpawnOptions* source, PtySpawnOptions* copy, PtyError* error)
{
    if (!source || !copy) {
        pty_error_set(
            error, PTY_DOMAIN_INTERNAL, PTY_ERROR_INVALID_ARGUMENT, 22, "invalid options clone arguments");
        return 0;
    }
    *copy = *source;
    // The struct assignment also copied the caller's pointers. They are cleared first so that a
    // failure below frees only memory allocated here, not the caller's strings.
    copy->program = nullptr;
    copy->arguments = nullptr;
    copy->environment = nullptr;
    copy->workingDirectory = nullptr;
    if (source->program) {
        copy->program = strdup(source->program);
        if (!copy->program) {
            pty_unix_free_options(copy);
            pty_error_set(
                error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "copying executable failed");
            return 0;
        }
    }
    char** arguments = nullptr;
    char** environment = nullptr;
    if (!pty_copy_string_vector(source->arguments, source->argumentCount, 1, &arguments, error)) {
        pty_unix_free_options(copy);
        return 0;
    }
    // Stored at once, so that a failure while copying the environment releases the arguments too.
    copy->arguments = arguments;
    if (!pty_copy_string_vector(source->environment, source->environmentCount, 1, &environment, error)) {
        pty_unix_free_options(copy);
        return 0;
    }
    copy->environment = environment;
    if (source->workingDirectory) {
        copy->workingDirectory = strdup(source->workingDirectory);
        if (!copy->workingDirectory) {
            pty_unix_free_options(copy);
            pty_error_set(
                error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "copying working directory failed");
            return 0;
        }
    }
    return 1;
}

void pty_unix_free_options(PtySpawnOptions* copy)
{
    if (!copy)
        return;
    std::free(const_cast<char*>(copy->program));
    pty_free_string_vector(const_cast<char**>(copy->arguments));
    pty_free_string_vector(const_cast<char**>(copy->environment));
    std::free(const_cast<char*>(copy->workingDirectory));
    // Zeroing the record leaves null pointers and makes a second call on it harmless.
    std::memset(static_cast<void*>(copy), 0, sizeof *copy);
}

// The program must not be null. On success the caller owns *path and frees it with free; it may be
// relative, and then holds only from the child's working directory.
int32_t pty_unix_resolve_program(const PtySpawnOptions* options, char** path, PtyError* error)
{
    *path = nullptr;
    const char* program = options->program;
    const char* workingDirectory = options->workingDirectory;
    // A name containing a slash is tested as it stands and never searched for in PATH.
    if (std::strchr(program, '/')) {
        if (int failure = checkExecutable(program, workingDirectory)) {
            pty_error_set_errno(error, failure == EACCES ? PTY_ERROR_PERMISSION_DENIED : PTY_ERROR_NOT_FOUND,
                failure, "checking executable failed");
            return 0;
        }
        *path = strdup(program);
        if (!*path) {
            pty_error_set(
                error, PTY_DOMAIN_INTERNAL, PTY_ERROR_OUT_OF_MEMORY, 12, "copying executable path failed");
            return 0;
        }
        return 1;
    }

    const char* searchPath = searchPathOf(options);
    size_t programLength = std::strlen(program);
    bool sawAccessDenied = false;
    int lastError = 0;
    // The end test sits at the bottom, so an empty search path still gets one pass. With
    // "/opt/bin::/bin/" and "ls" the candidates are "/opt/bin/ls", "ls" and "/bin/ls".
    for (const char* element = searchPath;;) {
        // strchrnul returns the terminating null when no colon is left, so the last element needs
        // no special case.
        const char* end = ::strchrnul(element, ':');
        size_t elementLength = static_cast<size_t>(end - element);
        bool needsSlash = elementLength > 0 && element[elementLength - 1] != '/';
        if (elementLength > SIZE_MAX - programLength - 2) {
            pty_error_set_errno(
                error, PTY_ERROR_NOT_FOUND, ENAMETOOLONG, "building executable PATH candidate failed");
            return 0;
        }
        char* candidate = static_cast<char*>(std::malloc(elementLength + programLength + 2));
        if (!candidate) {
            pty_error_set_errno(
                error, PTY_ERROR_OUT_OF_MEMORY, ENOMEM, "building executable PATH candidate failed");
            return 0;
        }
        // An empty element stands for the working directory: the bare name, relative to it.
        std::memcpy(candidate, element, elementLength);
        size_t at = elementLength;
        if (needsSlash)
            candidate[at++] = '/';
        std::memcpy(candidate + at, program, programLength + 1);
        int failure = checkExecutable(candidate, workingDirectory);
        if (failure == 0) {
            *path = candidate;
            return 1;
        }
        std::free(candidate);
        // A denied candidate doesn't stop the search, as a later directory may hold a usable one.
        // If none does, the denial outranks the last error: EACCES followed by ENOENT is reported
        // as permission denied.
        if (failure == EACCES)
            sawAccessDenied = true;
        lastError = failure;
        if (*end == '\0')
            break;
        element = end + 1;
    }
    if (sawAccessDenied)
        pty_error_set_errno(error, PTY_ERROR_PERMISSION_DENIED, EACCES, "resolving executable failed");
    else
        pty_error_set_errno(
            error, PTY_ERROR_NOT_FOUND, lastError ? lastError : ENOENT, "resolving executable failed");
    return 0;
}

} // extern "C"
