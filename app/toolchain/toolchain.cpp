/*
 * Answers questions about one finished probe of the machine and derives the environment for child
 * processes from it. A status picks its usable copy from graded candidates, the inventory groups
 * statuses by what can be done about them, and the toolchain turns resolved copies into paths, a
 * PATH prefix and messages. Answers are recomputed from the stored lists on each call. Lookups
 * return pointers into those lists, so a pointer must not outlive the object it came from.
 */
#include "app/toolchain/toolchain.h"

#include <QFileInfo>

#include <algorithm>

namespace corvane {

QString name(ToolFitness fitness)
{
    // Without a default branch a compiler can warn when a new enumerator has no text. The empty
    // string after the switch is reached only by a value outside the enumerators.
    switch (fitness) {
    case ToolFitness::satisfied:
        return QStringLiteral("satisfied");
    case ToolFitness::wrongVersion:
        return QStringLiteral("wrongVersion");
    case ToolFitness::incomplete:
        return QStringLiteral("incomplete");
    case ToolFitness::notFound:
        return QStringLiteral("notFound");
    case ToolFitness::unusable:
        return QStringLiteral("unusable");
    }
    return {};
}

QString name(ToolAction action)
{
    switch (action) {
    case ToolAction::none:
        return QStringLiteral("none");
    case ToolAction::install:
        return QStringLiteral("install");
    case ToolAction::update:
        return QStringLiteral("update");
    case ToolAction::manual:
        return QStringLiteral("manual");
    }
    return {};
}

// The first entry with the key wins. None means the key is absent, which differs from a key stored
// with an empty value.
std::optional<QString> ToolCandidate::detail(const QString& key) const
{
    for (const auto& [name, value] : details) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void ToolCandidate::setDetail(const QString& key, const QString& value)
{
    // Appending only after the whole list has been searched keeps keys unique: setting "channel"
    // twice leaves one entry holding the second value.
    for (auto& entry : details) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    details.append({ key, value });
}

ToolStatus::ToolStatus(ToolSpec spec, QList<ToolCandidate> candidates, ToolAction action)
    : m_spec(std::move(spec))
    , m_candidates(std::move(candidates))
    , m_action(action)
{
}

// List order decides between several usable copies: for wrongVersion, satisfied, satisfied the
// second candidate is returned. Null means no copy is usable, which is what isSatisfied() tests.
const ToolCandidate* ToolStatus::resolved() const
{
    for (const ToolCandidate& candidate : m_candidates) {
        if (candidate.fitness == ToolFitness::satisfied)
            return &candidate;
    }
    return nullptr;
}

const ToolCandidate* ToolStatus::bestRejected() const
{
    for (const ToolCandidate& candidate : m_candidates) {
        // A notFound candidate is skipped because it stands for no copy at all. A satisfied
        // candidate elsewhere in the list does not stop the search, so callers that care check
        // resolved() first.
        if (candidate.fitness != ToolFitness::satisfied && candidate.fitness != ToolFitness::notFound)
            return &candidate;
    }
    return nullptr;
}

ToolchainInventory::ToolchainInventory(QList<ToolStatus> tools, QList<FlutterWrapper> wrappers,
    bool flutterOnPath, bool legacyInstallFound, bool longPathsDisabled)
    : m_tools(std::move(tools))
    , m_wrappers(std::move(wrappers))
    , m_flutterOnPath(flutterOnPath)
    , m_legacyInstallFound(legacyInstallFound)
    , m_longPathsDisabled(longPathsDisabled)
{
}

// Null when the inventory holds no status for the tool, as in a default-constructed inventory;
// callers must check before use.
const ToolStatus* ToolchainInventory::operator[](ToolId id) const
{
    for (const ToolStatus& status : m_tools) {
        if (status.id() == id)
            return &status;
    }
    return nullptr;
}

// Every tool in the inventory counts as required, whatever its action, so an unsatisfied tool with
// action none is listed here but not by installable().
QList<const ToolStatus*> ToolchainInventory::missingRequired() const
{
    QList<const ToolStatus*> result;
    for (const ToolStatus& status : m_tools) {
        if (!status.isSatisfied())
            result.append(&status);
    }
    return result;
}

QList<const ToolStatus*> ToolchainInventory::installable() const
{
    QList<const ToolStatus*> result;
    // Walking the ids instead of m_tools is what gives install order. An id without a status
    // yields null and is skipped.
    for (ToolId id : ToolIds::all()) {
        const ToolStatus* status = (*this)[id];
        if (status && (status->action() == ToolAction::install || status->action() == ToolAction::update))
            result.append(status);
    }
    return result;
}

QList<const ToolStatus*> ToolchainInventory::needsManualUpdate() const
{
    QList<const ToolStatus*> result;
    for (const ToolStatus& status : m_tools) {
        if (status.action() == ToolAction::manual)
            result.append(&status);
    }
    return result;
}

bool ToolchainInventory::needsSetup() const
{
    // An unsatisfied tool whose action is none does not ask for setup by itself.
    return m_legacyInstallFound || !installable().isEmpty() || !needsManualUpdate().isEmpty();
}

bool ToolchainInventory::flutterShimMissing() const { return !m_wrappers.isEmpty() && !m_flutterOnPath; }

bool ToolchainInventory::flutterFound() const
{
    const ToolStatus* flutter = (*this)[ToolId::flutter];
    if (!flutter)
        return false;
    // A copy with the wrong version or missing pieces still counts as found, so this can be true
    // while resolvedTool() returns null for Flutter.
    return std::any_of(flutter->candidates().begin(), flutter->candidates().end(),
        [](const ToolCandidate& candidate) { return candidate.fitness != ToolFitness::notFound; });
}

Toolchain::Toolchain(ToolchainInventory inventory, std::optional<HostPlatform> host)
    : m_inventory(std::move(inventory))
    , m_host(std::move(host))
{
}

// Falls back to the current host when none was given. Path rules and PATH handling below all go
// through this, so a given host governs them too.
const HostPlatform& Toolchain::host() const { return m_host ? *m_host : currentHost(); }

const ToolCandidate* Toolchain::resolvedTool(ToolId id) const
{
    const ToolStatus* status = m_inventory[id];
    return status ? status->resolved() : nullptr;
}

// None either when no Flutter copy is satisfied or when the satisfied one carries no such detail.
std::optional<QString> Toolchain::flutterRoot() const
{
    const ToolCandidate* flutter = resolvedTool(ToolId::flutter);
    return flutter ? flutter->detail(QStringLiteral("flutterRoot")) : std::nullopt;
}

std::optional<QString> Toolchain::dartExecutable() const
{
    const ToolCandidate* flutter = resolvedTool(ToolId::flutter);
    return flutter ? flutter->detail(QStringLiteral("dartExecutable")) : std::nullopt;
}

std::optional<QString> Toolchain::flutterExecutable() const
{
    const ToolCandidate* flutter = resolvedTool(ToolId::flutter);
    return flutter ? flutter->executable : std::nullopt;
}

std::optional<QString> Toolchain::vellmarchExecutable() const
{
    const ToolCandidate* cli = resolvedTool(ToolId::vellmarchCli);
    return cli ? cli->executable : std::nullopt;
}

QStringList Toolchain::binPathPrefix() const
{
    QStringList folders;
    if (const auto flutter = flutterExecutable())
        folders.append(host().path().dirname(*flutter));
    if (const auto cli = vellmarchExecutable()) {
        const QString folder = host().path().dirname(*cli);
        // Both tools may sit in one folder, which is then listed once. This compares exact text;
        // mergePathEntries() later applies the host's own comparison.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QStringList mergePathEntries(const QList<QStringList>& lists, const HostPlatform& host)
{
    QStringList merged;
    for (const QStringList& entries : lists) {
        for (const QString& entry : entries) {
            // Splitting a PATH with doubled or trailing separators yields empty entries, which
            // some systems read as the current folder. Lists (/a, /b) and (/b, empty, /c) merge to
            // /a, /b, /c.
            if (entry.isEmpty())
                continue;
            const bool seen = std::any_of(merged.begin(), merged.end(),
                [&](const QString& taken) { return host.pathEquals(taken, entry); });
            if (!seen)
                merged.append(entry);
        }
    }
    return merged;
}

EnvMap Toolchain::processEnvironment() const { return processEnvironment(EnvMap::fromProcess()); }

EnvMap Toolchain::processEnvironment(const EnvMap& inherited) const
{
    const HostPlatform& platform = host();
    EnvMap environment = platform.copyEnvironment(inherited);
    const QString separator = platform.pathListSeparator();

    std::optional<QString> launcherPath;
    if (const ToolCandidate* flutter = resolvedTool(ToolId::flutter))
        launcherPath = flutter->launcherPath();

    // List order is search order, since the merge keeps the first occurrence. With Flutter in
    // /sdk/bin, the framework tool in /tools, no launcher path and an inherited /usr/bin:/sdk/bin,
    // the result on a colon-separated host is /sdk/bin:/tools:/usr/bin.
    QList<QStringList> lists { binPathPrefix() };
    if (launcherPath)
        lists.append(launcherPath->split(separator));
    if (const auto path = environment.value(QStringLiteral("PATH")))
        lists.append(path->split(separator));
    environment.set(QStringLiteral("PATH"), mergePathEntries(lists, platform).join(separator));

    // A version manager's launcher picks its own SDK, so its environment is left to it.
    if (!launcherPath) {
        if (const auto root = flutterRoot()) {
            environment.set(QStringLiteral("FLUTTER_ROOT"), *root);
            const QString dartSdk = platform.path().join(
                *root, QStringLiteral("bin"), QStringLiteral("cache"), QStringLiteral("dart-sdk"));
            // DART_SDK is set only if the folder exists at this moment, so a later call can differ
            // once the SDK cache has been filled.
            if (QFileInfo(dartSdk).isDir())
                environment.set(QStringLiteral("DART_SDK"), dartSdk);
        }
    }

    // These replace inherited values, so a child gets the same terminal description however the
    // application was started.
    environment.set(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    environment.set(QStringLiteral("COLORTERM"), QStringLiteral("truecolor"));
    environment.set(QStringLiteral("COLORFGBG"), QStringLiteral("0;15"));
    return environment;
}

// Checks run from no status, through usable, to rejected or absent; the order matters because
// bestRejected() may also find a bad copy beside a usable one.
std::optional<QString> Toolchain::unavailableReason(ToolId id) const
{
    const QString tool = displayName(id);
    const ToolStatus* status = m_inventory[id];
    if (!status)
        return tool + QStringLiteral(" is not configured.");
    if (status->resolved())
        return std::nullopt;
    const QString hint = QStringLiteral("Open Settings → Tools to install it.");
    // The reason is set between the tool's name and a full stop, so it should be a phrase without
    // its own closing stop. A rejected copy without a reason falls through to the "not installed"
    // text.
    if (const ToolCandidate* rejected = status->bestRejected(); rejected && rejected->reason)
        return tool + QStringLiteral(": ") + *rejected->reason + QStringLiteral(". ") + hint;
    return tool + QStringLiteral(" is not installed. ") + hint;
}

} // namespace corvane
