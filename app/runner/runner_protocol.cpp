/*
 * Turns the runner's JSON into typed records, snapshots and events, and supplies the text and time
 * conversions they share. Most members are read leniently and fall back to a default, while some
 * flags and optional texts are strict and raise RunnerPayloadException when present with the wrong
 * type. RunnerSnapshot::fromJson lets that exception reach its caller; runnerEventFromJson catches
 * it and reports the reason instead. Both build on the same small fromJson functions, so a change
 * in one of those affects snapshots and events alike.
 */
#include "app/runner/runner_protocol.h"

#include "app/util/clock.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace corvane {

namespace {

// The text form of a JSON value that is read as text: a string as it is; any other value as
// compact JSON (integers in decimal, booleans "true"/"false", null "null", objects and lists as
// one-line JSON). Every place that "converts to text" shares this rule.
QString textForm(const Json& value)
{
    if (value.is_string())
        return fromJsonString(value);
    return QString::fromUtf8(jsonBytes(value, -1));
}

// A text member with a default: the member when it is a string, else the default.
QString textOr(const Json& object, std::string_view key, const QString& fallback = QString())
{
    const Json* member = jsonMember(object, key);
    return member && member->is_string() ? fromJsonString(*member) : fallback;
}

// An explicit null counts as missing, so the strict readers give the default for it rather than an
// error.
bool isAbsent(const Json* member) { return !member || member->is_null(); }

[[noreturn]] void invalid(std::string_view key, const char* expected)
{
    // The key is a view that need not end in a zero, so its length is passed along with it.
    throw RunnerPayloadException(QStringLiteral("The runner sent \"%1\" that is not %2.")
                                     .arg(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())),
                                         QString::fromLatin1(expected)));
}

// A boolean member that must be a boolean when present.
bool strictBool(const Json& object, std::string_view key, bool fallback)
{
    const Json* member = jsonMember(object, key);
    if (isAbsent(member))
        return fallback;
    // There is no conversion: a text "true" or the number 1 is refused, because guessing could
    // turn a malformed flag into a wrong state.
    if (!member->is_boolean())
        invalid(key, "a boolean");
    return member->get<bool>();
}

// An optional text member that must be a string when present.
std::optional<QString> strictOptionalText(const Json& object, std::string_view key)
{
    const Json* member = jsonMember(object, key);
    if (isAbsent(member))
        return std::nullopt;
    if (!member->is_string())
        invalid(key, "a text");
    return fromJsonString(*member);
}

} // namespace

// Reads integers and fractions alike and cuts toward zero: 2.9 gives 2 and -2.9 gives -2. Values
// beyond the range are held at its ends, and a member that is not a number gives nothing, so a
// text "5" is not read as 5.
std::optional<qint64> truncatedJsonNumber(const Json* member)
{
    if (!member)
        return std::nullopt;
    if (member->is_number_integer()) {
        if (member->is_number_unsigned()) {
            const auto value = member->get<std::uint64_t>();
            // An unsigned value can exceed the signed range. It is capped while still unsigned,
            // since converting first could make it negative.
            return static_cast<qint64>(std::min<std::uint64_t>(value, std::numeric_limits<qint64>::max()));
        }
        return member->get<qint64>();
    }
    if (member->is_number_float()) {
        const double value = std::trunc(member->get<double>());
        if (std::isnan(value))
            return std::nullopt;
        // The bound is 2 to the power of 63, one more than the largest qint64, because that
        // largest value has no exact double. Casting a double at or above the bound would be
        // undefined, so the test comes before the cast.
        if (value >= 9.2233720368547748e18)
            return std::numeric_limits<qint64>::max();
        if (value <= -9.2233720368547748e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(value);
    }
    return std::nullopt;
}

namespace {

// A list member's entries; an empty list when missing or not a list.
const Json& listMember(const Json& object, std::string_view key)
{
    // The function returns a reference, so the empty list has to outlive the call. When the member
    // exists, the reference points into the given object and is valid only as long as that object.
    static const Json empty = Json::array();
    const Json* member = jsonMember(object, key);
    return member && member->is_array() ? *member : empty;
}

QStringList textList(const Json& list)
{
    QStringList out;
    if (!list.is_array())
        return out;
    out.reserve(static_cast<qsizetype>(list.size()));
    // Entries that are not strings are converted, not skipped, so the list keeps its length: 7,
    // "a" and null become "7", "a" and "null".
    for (const Json& entry : list)
        out.append(textForm(entry));
    return out;
}

QSet<QString> textSet(const Json& object, std::string_view key)
{
    QSet<QString> out;
    // Repeated entries collapse into one, and a missing or malformed member gives an empty set.
    for (const Json& entry : listMember(object, key))
        out.insert(textForm(entry));
    return out;
}

// Object keys are already text; the form stays as the runner wrote it.
QString keyText(const std::string& key) { return QString::fromStdString(key); }

int digitRun(std::string_view text, size_t from)
{
    int count = 0;
    // Only the ASCII digits count, and a start at or beyond the end gives 0, so callers need no
    // bounds check of their own.
    while (from + count < text.size() && text[from + count] >= '0' && text[from + count] <= '9')
        ++count;
    return count;
}

// The caller must have checked with digitRun that this many digits are there. Callers ask for at
// most six, so the value cannot overflow.
int digitsValue(std::string_view text, size_t from, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i)
        value = value * 10 + (text[from + i] - '0');
    return value;
}

// Holds the parts as they were written, before any calendar arithmetic. Parts left out of the text
// stay 0, and hasZone separates a stated offset of zero from no zone at all, which means local
// time.
struct BrokenDownTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int micros = 0;
    bool hasZone = false;
    int offsetMinutes = 0;
};

// Everything after the year: [-]MM[-]DD[( |T)HH[[:]MM[[:]SS[(.|,)fraction]]][zone]].
bool parseAfterYear(std::string_view text, size_t at, BrokenDownTime& out)
{
    // Takes exactly two digits even if more follow, which is how compact forms without separators
    // are split. On failure the position does not move.
    auto twoDigits = [&](int& value) {
        if (digitRun(text, at) < 2)
            return false;
        value = digitsValue(text, at, 2);
        at += 2;
        return true;
    };
    auto skip = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    // Each separator is optional on its own, so "-01-31", "0131" and "-0131" all read as January
    // 31.
    skip('-');
    if (!twoDigits(out.month))
        return false;
    skip('-');
    if (!twoDigits(out.day))
        return false;
    if (at < text.size() && (text[at] == 'T' || text[at] == ' ')) {
        ++at;
        if (!twoDigits(out.hour))
            return false;
        // The minute is optional, but a colon may already have been skipped when its digits turn
        // out to be missing. Going back to the colon makes the final length check refuse "10:",
        // while "10+02" goes on to the zone.
        const size_t beforeMinute = at;
        skip(':');
        if (!twoDigits(out.minute)) {
            at = beforeMinute;
        } else {
            const size_t beforeSecond = at;
            skip(':');
            if (!twoDigits(out.second)) {
                at = beforeSecond;
            } else if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
                const int run = digitRun(text, at + 1);
                // A point or comma promises a fraction, so one without digits makes the whole text
                // invalid.
                if (run == 0)
                    return false;
                int micros = 0;
                // Exactly six digits are built, with zeros filled in and further digits cut: ".5"
                // gives 500000 and ".1234567" gives 123456. The position still moves past the
                // whole run.
                for (int i = 0; i < 6; ++i)
                    micros = micros * 10 + (i < run ? text[at + 1 + i] - '0' : 0);
                out.micros = micros;
                at += 1 + run;
            }
        }
        // A space may stand before the zone. If no zone follows, the position goes back so that a
        // trailing space is refused.
        const size_t zoneStart = at;
        skip(' ');
        if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
            ++at;
            out.hasZone = true;
        } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            const int sign = text[at] == '-' ? -1 : 1;
            ++at;
            int hours = 0;
            int minutes = 0;
            if (!twoDigits(hours))
                return false;
            const size_t beforeMinutes = at;
            skip(':');
            if (!twoDigits(minutes))
                at = beforeMinutes;
            out.hasZone = true;
            // The sign applies to hours and minutes together: "+05:30" gives 330, "-0800" gives
            // -480 and "+02" gives 120.
            out.offsetMinutes = sign * (hours * 60 + minutes);
        } else {
            at = zoneStart;
        }
    }
    // Nothing may be left over. This check also lets the caller try several year lengths, because
    // a wrong split either fails on the way or leaves characters behind.
    if (at != text.size())
        return false;
    // The ranges are loose on purpose of the caller's arithmetic: day 31 passes for every month
    // and hour 24 passes too, and both roll over when the date is computed.
    return out.month >= 1 && out.month <= 12 && out.day >= 1 && out.day <= 31 && out.hour <= 24
        && out.minute <= 59 && out.second <= 59;
}

} // namespace

RunnerStage runnerStageByName(const QString& name)
{
    if (name == QLatin1String("running"))
        return RunnerStage::running;
    if (name == QLatin1String("degraded"))
        return RunnerStage::degraded;
    if (name == QLatin1String("stopping"))
        return RunnerStage::stopping;
    // Names are compared with case, and an unknown one reads as starting instead of failing.
    return RunnerStage::starting;
}

RunnerStage runnerStageByName(const Json* value)
{
    if (!value || !value->is_string())
        return RunnerStage::starting;
    return runnerStageByName(fromJsonString(*value));
}

QString runnerStageName(RunnerStage stage)
{
    switch (stage) {
    case RunnerStage::starting:
        return QStringLiteral("starting");
    case RunnerStage::running:
        return QStringLiteral("running");
    case RunnerStage::degraded:
        return QStringLiteral("degraded");
    case RunnerStage::stopping:
        return QStringLiteral("stopping");
    }
    // Reached only for a value outside the listed stages; it matches the fallback used when
    // reading a name.
    return QStringLiteral("starting");
}

RunnerLogLevel runnerLogLevelByName(const Json* value)
{
    if (!value || !value->is_string())
        return RunnerLogLevel::info;
    const std::string& name = value->get_ref<const std::string&>();
    if (name == "debug")
        return RunnerLogLevel::debug;
    // Both spellings are read, but runnerLogLevelName writes only "warning", so "warn" does not
    // survive a round trip.
    if (name == "warning" || name == "warn")
        return RunnerLogLevel::warning;
    if (name == "error")
        return RunnerLogLevel::error;
    if (name == "fatal")
        return RunnerLogLevel::fatal;
    // An unknown name, or one in another case such as "Error", counts as info, so the record is
    // kept.
    return RunnerLogLevel::info;
}

QString runnerLogLevelName(RunnerLogLevel level)
{
    switch (level) {
    case RunnerLogLevel::debug:
        return QStringLiteral("debug");
    case RunnerLogLevel::info:
        return QStringLiteral("info");
    case RunnerLogLevel::warning:
        return QStringLiteral("warning");
    case RunnerLogLevel::error:
        return QStringLiteral("error");
    case RunnerLogLevel::fatal:
        return QStringLiteral("fatal");
    }
    return QStringLiteral("info");
}

std::optional<RunnerTime> parseIsoDateTime(std::string_view text)
{
    size_t at = 0;
    int sign = 1;
    // The sign belongs to the year and is applied when the year is built, so the digit count below
    // starts after it.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        at = 1;
    }
    const int run = digitRun(text, at);
    if (run < 4)
        return std::nullopt;
    // The year takes four to six digits; the compact form ("20240131") leaves the rest to the
    // month and day, so try the longest year first as a greedy reader would.
    for (int yearDigits = std::min(run, 6); yearDigits >= 4; --yearDigits) {
        BrokenDownTime parts;
        parts.year = sign * digitsValue(text, at, yearDigits);
        if (!parseAfterYear(text, at + yearDigits, parts))
            continue;
        using namespace std::chrono;
        // Counting days from the first of the month lets an overlong day roll over: February 31,
        // 2023 is February 1 plus 30 days, which is March 3.
        const sys_days date = sys_days(year(parts.year) / month(parts.month) / day(1)) + days(parts.day - 1);
        const auto timeOfDay = hours(parts.hour) + minutes(parts.minute) + seconds(parts.second);
        if (parts.hasZone) {
            // The offset says how far the written time is ahead of UTC, so it is subtracted: 10:00
            // at +02:00 becomes 08:00 UTC.
            const auto utc = time_point_cast<microseconds>(date) + timeOfDay + microseconds(parts.micros)
                - minutes(parts.offsetMinutes);
            return utc;
        }
        // Without a zone the text is local time, as the runner's clock wrote it.
        const year_month_day ymd(date);
        const QDate localDate(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
        // QDate has no year 0, so a text with that year and no zone is refused here.
        if (!localDate.isValid())
            continue;
        const QDateTime local(localDate, QTime(0, 0), Qt::LocalTime);
        const qint64 msecs = local.toMSecsSinceEpoch() + duration_cast<milliseconds>(timeOfDay).count();
        return RunnerTime(milliseconds(msecs)) + microseconds(parts.micros);
    }
    return std::nullopt;
}

// Does not fail: a time that is missing, not a text or not readable becomes the current time of
// the application's clock, so the entry is placed as if it had just happened.
RunnerTime parseRunnerTime(const Json* value)
{
    if (value && value->is_string()) {
        if (auto parsed = parseIsoDateTime(value->get_ref<const std::string&>()))
            return *parsed;
    }
    return std::chrono::time_point_cast<std::chrono::microseconds>(Clock::instance().now());
}

QString stripAnsi(const QString& text)
{
    const qsizetype first = text.indexOf(QChar(0x1B));
    // Most text has no escape character, and it is returned without building a new string.
    if (first < 0)
        return text;
    QString out;
    out.reserve(text.size());
    out.append(QStringView(text).left(first));
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype i = first;
    while (i < size) {
        // Only sequences that open with ESC and "[" are removed. They go on with parameter
        // characters, then intermediate ones, and end in one final character: ESC[31mfailed ESC[0m
        // leaves "failed ".
        if (data[i].unicode() == 0x1B && i + 1 < size && data[i + 1].unicode() == '[') {
            qsizetype j = i + 2;
            while (j < size && data[j].unicode() >= 0x30 && data[j].unicode() <= 0x3F)
                ++j;
            while (j < size && data[j].unicode() >= 0x20 && data[j].unicode() <= 0x2F)
                ++j;
            // Without a valid final character the sequence is cut off or malformed. Its ESC is
            // then kept as ordinary text and the scan moves on by one, so nothing after it is
            // lost.
            if (j < size && data[j].unicode() >= 0x40 && data[j].unicode() <= 0x7E) {
                i = j + 1;
                continue;
            }
        }
        out.append(data[i]);
        ++i;
    }
    return out;
}

RunnerLogRecord RunnerLogRecord::fromJson(const Json& object)
{
    RunnerLogRecord record;
    record.message = textOr(object, "message");
    record.level = runnerLogLevelByName(jsonMember(object, "level"));

    const Json* scope = jsonMember(object, "scope");
    const Json* scopeId = nullptr;
    std::optional<QString> label;
    // The scope comes in two shapes: an object with its own id and label, or a bare scopeId beside
    // the message. Only the object can supply a label, and an empty label counts as none.
    if (scope && scope->is_object()) {
        const Json* scopeLabel = jsonMember(*scope, "label");
        if (scopeLabel && scopeLabel->is_string() && !scopeLabel->get_ref<const std::string&>().empty())
            label = fromJsonString(*scopeLabel);
        scopeId = jsonMember(*scope, "id");
    } else {
        scopeId = jsonMember(object, "scopeId");
    }
    // The root scope gets no label even when the runner sends one, so such a record reads as plain
    // server output.
    if (scopeId && scopeId->is_string() && scopeId->get_ref<const std::string&>() == "root")
        label.reset();
    record.label = std::move(label);

    const Json* time = jsonMember(object, "time");
    // The "timestamp" member is used only when "time" is missing or null. A "time" that cannot be
    // read becomes the current time and does not fall back to "timestamp".
    record.time = parseRunnerTime(isAbsent(time) ? jsonMember(object, "timestamp") : time);

    const Json* error = jsonMember(object, "error");
    // An error may be of any JSON type; an object is kept as one line of JSON rather than dropped.
    // The stack trace below is taken only as a non-empty text.
    if (!isAbsent(error))
        record.error = textForm(*error);
    const Json* stackTrace = jsonMember(object, "stackTrace");
    if (stackTrace && stackTrace->is_string() && !stackTrace->get_ref<const std::string&>().empty())
        record.stackTrace = fromJsonString(*stackTrace);
    record.source = RunnerLogSource::runner;
    return record;
}

RunnerOperation RunnerOperation::fromJson(const Json& object)
{
    RunnerOperation operation;
    operation.label = textOr(object, "label");
    // An operation counts as successful unless the runner says otherwise, but a success flag of
    // the wrong type raises an exception.
    operation.success = strictBool(object, "success", true);
    operation.duration
        = std::chrono::milliseconds(truncatedJsonNumber(jsonMember(object, "durationMs")).value_or(0));
    operation.completedAt = parseRunnerTime(jsonMember(object, "completedAt"));
    return operation;
}

ActiveOperation ActiveOperation::fromJson(const Json& object)
{
    // The id is what later completed and discarded events are matched by. A missing start gives
    // the current time, so the operation then sorts among the newest.
    return ActiveOperation { textOr(object, "id"), textOr(object, "label"),
        parseRunnerTime(jsonMember(object, "startedAt")) };
}

FlutterAppConfig FlutterAppConfig::fromJson(const Json& object)
{
    FlutterAppConfig config;
    config.id = textOr(object, "id");
    config.name = textOr(object, "name");
    // An app without a name shows its id. RunnerLog names an app the same way when output arrives
    // before its config.
    if (config.name.isEmpty())
        config.name = config.id;
    config.autoLaunch = strictBool(object, "autoLaunch", false);
    config.device = strictOptionalText(object, "device");
    return config;
}

FlutterAppStatus FlutterAppStatus::fromJson(const Json& object)
{
    FlutterAppStatus status;
    status.running = strictBool(object, "running", false);
    status.launching = strictBool(object, "launching", false);
    status.url = strictOptionalText(object, "url");
    status.launchStage = strictOptionalText(object, "launchStage");
    return status;
}

MigrationResult MigrationResult::fromJson(const Json& value)
{
    MigrationResult result;
    // A result that is not an object yields the defaults, without an error flag, where a snapshot
    // in the same case throws.
    if (!value.is_object())
        return result;
    result.message = textOr(value, "message");
    result.isError = strictBool(value, "isError", false);
    result.abortedForWarnings = strictBool(value, "abortedForWarnings", false);
    result.created = strictBool(value, "created", false);
    return result;
}

namespace {

std::vector<FlutterAppConfig> appConfigs(const Json& list)
{
    std::vector<FlutterAppConfig> apps;
    for (const Json& entry : list) {
        // Entries that are not objects are skipped, but an object with a malformed strict member
        // still throws, and that rejects the whole list.
        if (entry.is_object())
            apps.push_back(FlutterAppConfig::fromJson(entry));
    }
    return apps;
}

} // namespace

RunnerSnapshot RunnerSnapshot::fromJson(const Json& value)
{
    // A snapshot replaces the runner's state in the log, so a value of the wrong shape must not
    // pass as an empty one, which would wipe what is shown.
    if (!value.is_object())
        throw RunnerPayloadException(QStringLiteral("The runner sent a snapshot that is not a JSON object."));
    RunnerSnapshot snapshot;
    snapshot.stage = runnerStageByName(jsonMember(value, "stage"));
    snapshot.exitCode = truncatedJsonNumber(jsonMember(value, "exitCode"));
    snapshot.canLaunchFlutterApps = strictBool(value, "canLaunchFlutterApps", false);

    for (const Json& entry : listMember(value, "serverEntries")) {
        const Json* type = jsonMember(entry, "type");
        // Entries with a missing or unknown type are skipped, so one foreign entry does not cost
        // the rest of the snapshot. The order of the kept entries is unchanged.
        if (!type || !type->is_string())
            continue;
        const std::string& kind = type->get_ref<const std::string&>();
        if (kind == "log")
            snapshot.serverEntries.push_back(
                std::make_shared<RunnerLogRecord>(RunnerLogRecord::fromJson(entry)));
        else if (kind == "operation")
            snapshot.serverEntries.push_back(
                std::make_shared<RunnerOperation>(RunnerOperation::fromJson(entry)));
    }
    for (const Json& entry : listMember(value, "activeOperations")) {
        if (entry.is_object())
            snapshot.activeOperations.push_back(ActiveOperation::fromJson(entry));
    }
    snapshot.flutterApps = appConfigs(listMember(value, "flutterApps"));

    if (const Json* lines = jsonMember(value, "flutterLines"); lines && lines->is_object()) {
        // The keys are app ids. A value that is not a list still makes an entry, with no lines.
        for (const auto& [key, entry] : lines->items())
            snapshot.flutterLines.insert(keyText(key), textList(entry));
    }
    snapshot.runningFlutterApps = textSet(value, "runningFlutterApps");
    snapshot.launchingFlutterApps = textSet(value, "launchingFlutterApps");
    if (const Json* urls = jsonMember(value, "flutterAppUrls"); urls && urls->is_object()) {
        for (const auto& [key, entry] : urls->items()) {
            // An address that is not a text is stored as none instead of raising an error, unlike
            // the strict url of a status event.
            snapshot.flutterAppUrls.insert(keyText(key),
                entry.is_string() ? std::optional<QString>(fromJsonString(entry)) : std::nullopt);
        }
    }
    return snapshot;
}

QStringList flutterLogLines(const RunnerLogRecord& record)
{
    QString text = record.message;
    // The loop goes over pointers so that the optional texts are not copied. Their order here is
    // the order of the lines: message, error, stack trace.
    for (const std::optional<QString>* extra : { &record.error, &record.stackTrace }) {
        if (!*extra)
            continue;
        // The separator is added only after existing text, so an empty message does not leave a
        // blank first line.
        if (!text.isEmpty())
            text.append(QLatin1Char('\n'));
        text.append(**extra);
    }
    // Line breaks inside each part split as well: the message "Boom" with a two-line stack trace
    // gives three lines. A record with no text at all gives one empty line.
    return stripAnsi(text).split(QLatin1Char('\n'));
}

namespace {

// Reads the event kind and builds the matching type from the same object, since an event's members
// stand beside its name. An unknown kind gives nothing, while a malformed strict member throws
// through to runnerEventFromJson.
std::optional<RunnerEvent> parseEvent(const Json& params)
{
    const Json* kindMember = jsonMember(params, "event");
    if (!kindMember || !kindMember->is_string())
        return std::nullopt;
    const std::string& kind = kindMember->get_ref<const std::string&>();

    if (kind == "log")
        return ServerLogEvent { std::make_shared<RunnerLogRecord>(RunnerLogRecord::fromJson(params)) };
    if (kind == "operationStarted")
        return OperationStartedEvent { ActiveOperation::fromJson(params) };
    if (kind == "operationCompleted") {
        return OperationCompletedEvent { textOr(params, "operationId"),
            std::make_shared<RunnerOperation>(RunnerOperation::fromJson(params)) };
    }
    if (kind == "operationsDiscarded")
        return OperationsDiscardedEvent { textList(listMember(params, "operationIds")) };
    if (kind == "flutterLine") {
        const Json* line = jsonMember(params, "line");
        // A missing or non-text line becomes an empty line, so the event still adds one line to
        // the app's output.
        const QString text = line && line->is_string() ? fromJsonString(*line) : QString();
        return FlutterLineEvent { textOr(params, "appId"), QStringList { text } };
    }
    if (kind == "flutterLog") {
        const Json* appended = jsonMember(params, "appendedToLines");
        // Only an explicit true lets the record through as output. It then becomes the same event
        // as a plain line, but split into several lines and freed of colour codes.
        if (!appended || !appended->is_boolean() || !appended->get<bool>())
            return std::nullopt;
        return FlutterLineEvent { textOr(params, "appId"),
            flutterLogLines(RunnerLogRecord::fromJson(params)) };
    }
    if (kind == "stage") {
        return StageChangedEvent { runnerStageByName(jsonMember(params, "stage")),
            truncatedJsonNumber(jsonMember(params, "exitCode")) };
    }
    if (kind == "flutterApps")
        return FlutterAppsChangedEvent { appConfigs(listMember(params, "apps")) };
    if (kind == "flutterAppState")
        return FlutterAppStateEvent { textOr(params, "appId"), FlutterAppStatus::fromJson(params) };
    return std::nullopt;
}

} // namespace

std::optional<RunnerEvent> runnerEventFromJson(const Json& params, QString* invalidReason)
{
    if (!params.is_object())
        return std::nullopt;
    try {
        return parseEvent(params);
    } catch (const RunnerPayloadException& e) {
        // The reason is written only for a malformed event. An unknown kind also returns nothing
        // but leaves the text untouched, so a caller that wants to tell them apart must pass in an
        // empty string.
        if (invalidReason)
            *invalidReason = e.message();
        return std::nullopt;
    }
}

} // namespace corvane
