// Error records and the one size check shared by start, the spawner and resize.
#include "termwell_internal.h"

#include <cstdio>
#include <cstring>

extern "C" {

void pty_error_clear(PtyError* error)
{
    if (!error)
        return;
    error->domain = 0;
    error->kind = 0;
    error->code = 0;
    std::memset(error->message, 0, sizeof error->message);
}

void pty_error_set(PtyError* error, int32_t domain, int32_t kind, int64_t code, const char* message)
{
    if (!error)
        return;
    error->domain = domain;
    error->kind = kind;
    error->code = code;
    // snprintf cuts the text at 255 bytes and always terminates it.
    std::snprintf(error->message, sizeof error->message, "%s", message ? message : "");
}

void pty_error_set_errno(PtyError* error, int32_t kind, int errnum, const char* context)
{
    if (!error)
        return;
    char buffer[128];
    // The GNU strerror_r is thread-safe and may return a static text instead of the buffer.
    const char* text = strerror_r(errnum, buffer, sizeof buffer);
    error->domain = PTY_DOMAIN_POSIX;
    error->kind = kind;
    error->code = errnum;
    if (context && *context)
        std::snprintf(error->message, sizeof error->message, "%s: %s", context, text);
    else
        std::snprintf(error->message, sizeof error->message, "%s", text);
}

int32_t pty_size_is_valid(PtySize size)
{
    return size.rows >= 1 && size.rows <= 32767 && size.columns >= 1 && size.columns <= 32767
        && size.pixelWidth <= 65535 && size.pixelHeight <= 65535;
}

} // extern "C"
