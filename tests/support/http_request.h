#pragma once

#include "app/net/http_client.h"

#include <QUrl>

namespace corvane::test {

// A plain GET of `url`, as the code under test hands one to the HTTP client.
inline HttpRequest getRequest(const QByteArray& url)
{
    HttpRequest request;
    request.url = QUrl(QString::fromLatin1(url));
    return request;
}

} // namespace corvane::test
