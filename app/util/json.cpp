/*
 * Wraps the JSON library so that bad input comes back as an empty result instead of an exception.
 * Text passes a depth scan before it reaches the parser, and both parse functions end in the same
 * path. The typed readers all look a member up through jsonMember and then check its type before
 * converting, so a missing member and one of the wrong type look the same to the caller.
 */
#include "app/util/json.h"

namespace corvane {

namespace {

// Whether arrays and objects in `text` open more than `limit` levels deep. Brackets inside
// strings do not count; what is malformed otherwise is the parser's to report.
bool nestsDeeperThan(std::string_view text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and a bracket behind it is still not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[" passes and a third opening bracket ends the scan.
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            // A stray closing bracket can take the depth below zero. The parser gets no further
            // than that bracket, so the levels after it do not matter.
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parseJson(std::string_view text, QString* error)
{
    // Has to come before parsing, so that no value too deep to copy or print is ever built.
    if (nestsDeeperThan(text, kMaxJsonDepth)) {
        if (error)
            *error = QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth);
        return std::nullopt;
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<Json> parseJson(const QByteArray& bytes, QString* error)
{
    return parseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), error);
}

QByteArray jsonBytes(const Json& value, int indent)
{
    // The library's default error handler is strict and would throw on invalid UTF-8.
    const std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

const Json* jsonMember(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end())
        return nullptr;
    // Points into `object` itself, so it is valid only while that value lives and is not changed.
    return &*it;
}

std::optional<QString> jsonString(const Json& object, std::string_view key)
{
    const Json* member = jsonMember(object, key);
    if (!member || !member->is_string())
        return std::nullopt;
    return fromJsonString(*member);
}

std::optional<QString> jsonText(const Json& object, std::string_view key)
{
    const Json* member = jsonMember(object, key);
    if (!member || member->is_null())
        return std::nullopt;
    if (member->is_string())
        return fromJsonString(*member);
    // Reached by numbers, booleans, arrays and objects: true gives "true", and 12.0 keeps its
    // fraction as "12.0".
    return QString::fromUtf8(jsonBytes(*member, -1));
}

std::optional<bool> jsonBool(const Json& object, std::string_view key)
{
    const Json* member = jsonMember(object, key);
    if (!member || !member->is_boolean())
        return std::nullopt;
    return member->get<bool>();
}

std::optional<qint64> jsonInt(const Json& object, std::string_view key)
{
    const Json* member = jsonMember(object, key);
    if (!member)
        return std::nullopt;
    // Goes by the stored type, not the value: 12.0 is held as a floating-point number and gives
    // none.
    if (member->is_number_integer())
        return member->get<qint64>();
    return std::nullopt;
}

std::optional<double> jsonNumber(const Json& object, std::string_view key)
{
    const Json* member = jsonMember(object, key);
    // Integers pass as well, so 3 reads as 3.0.
    if (!member || !member->is_number())
        return std::nullopt;
    return member->get<double>();
}

} // namespace corvane
