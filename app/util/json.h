#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace corvane {

// Ordered: members keep their file order, and 12.0 stays distinct from 12.
using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects parseJson accepts. Copying or printing a value recurses
// once per level, so a peer's few hundred kilobytes of brackets would otherwise overflow the
// stack; no file or answer the application reads comes near this.
inline constexpr int kMaxJsonDepth = 512;

// Parses without throwing; on failure `error` (when given) receives the parser's sentence.
// Text nested deeper than kMaxJsonDepth is refused as malformed.
[[nodiscard]] std::optional<Json> parseJson(const QByteArray& bytes, QString* error = nullptr);
[[nodiscard]] std::optional<Json> parseJson(std::string_view text, QString* error = nullptr);

// Serialises with `indent` spaces (-1: one line). Invalid UTF-8 inside strings is replaced,
// never thrown about.
[[nodiscard]] QByteArray jsonBytes(const Json& value, int indent = 2);

[[nodiscard]] inline Json toJson(const QString& text) { return Json(text.toStdString()); }
[[nodiscard]] inline QString fromJsonString(const Json& value)
{
    return QString::fromStdString(value.get_ref<const std::string&>());
}

// The member `key` of an object: none when the value is not an object or the member is absent.
[[nodiscard]] const Json* jsonMember(const Json& object, std::string_view key);
// A string member; none when absent, null or of another type.
[[nodiscard]] std::optional<QString> jsonString(const Json& object, std::string_view key);
// A member read as text: a string as it is, another value in its JSON text form; none when
// absent or null.
[[nodiscard]] std::optional<QString> jsonText(const Json& object, std::string_view key);
[[nodiscard]] std::optional<bool> jsonBool(const Json& object, std::string_view key);
// An integer member; a number with a fraction or of another type gives none.
[[nodiscard]] std::optional<qint64> jsonInt(const Json& object, std::string_view key);
[[nodiscard]] std::optional<double> jsonNumber(const Json& object, std::string_view key);

} // namespace corvane
