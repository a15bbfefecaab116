/*
 * Turns a finished toolchain inventory into one JSON document, in one direction only.
 * inventoryToJson walks the tool statuses and passes each candidate to candidateToJson, then adds
 * the wrappers and the flags. The results come from the inventory's own methods, so nothing is
 * decided a second time here.
 */
#include "app/toolchain/inventory_json.h"

namespace corvane {

namespace {

// None becomes an explicit null, so a candidate object has the same members whatever was found.
// The install record differs: it leaves such members out.
Json optionalText(const std::optional<QString>& text) { return text ? toJson(*text) : Json(nullptr); }

Json candidateToJson(const ToolCandidate& candidate)
{
    Json object = Json::object();
    object["source"] = toJson(name(candidate.source));
    object["fitness"] = toJson(name(candidate.fitness));
    object["root"] = optionalText(candidate.root);
    object["executable"] = optionalText(candidate.executable);
    object["version"] = candidate.version ? toJson(candidate.version->toString()) : Json(nullptr);
    object["reason"] = optionalText(candidate.reason);
    Json details = Json::object();
    // Keys are copied as they stand into an object of their own, where they cannot collide with
    // the fixed members above.
    for (const auto& [key, value] : candidate.details)
        details[key.toStdString()] = toJson(value);
    object["details"] = std::move(details);
    return object;
}

} // namespace

Json inventoryToJson(const ToolchainInventory& inventory)
{
    // An array, unlike the id-keyed object of the install record, so the inventory's order is kept
    // and each element carries its id.
    Json tools = Json::array();
    for (const ToolStatus& status : inventory.tools()) {
        Json tool = Json::object();
        tool["id"] = toJson(manifestId(status.id()));
        tool["displayName"] = toJson(status.spec().displayName);
        tool["accepts"] = toJson(status.spec().accepts.text());
        tool["action"] = toJson(name(status.action()));
        tool["satisfied"] = status.isSatisfied();
        Json candidates = Json::array();
        for (const ToolCandidate& candidate : status.candidates())
            candidates.push_back(candidateToJson(candidate));
        tool["candidates"] = std::move(candidates);
        tools.push_back(std::move(tool));
    }
    Json wrappers = Json::array();
    for (FlutterWrapper wrapper : inventory.wrappers())
        wrappers.push_back(toJson(command(wrapper)));

    Json document = Json::object();
    document["tools"] = std::move(tools);
    document["wrappers"] = std::move(wrappers);
    document["flutterOnPath"] = inventory.flutterOnPath();
    document["legacyInstallFound"] = inventory.legacyInstallFound();
    document["longPathsDisabled"] = inventory.longPathsDisabled();
    document["flutterShimMissing"] = inventory.flutterShimMissing();
    document["needsSetup"] = inventory.needsSetup();
    return document;
}

} // namespace corvane
