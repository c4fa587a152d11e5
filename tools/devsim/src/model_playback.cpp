// The camera model's family: record playback. A start prepares a playback of one of the
// camera's recordings (devsim/camera_records.h) under a new play id (section "recplay/<id>"), the
// stream request sets it playing, and the controls pause, resume, move, speed up and stop it. The
// state request reads where it stands. The download-speed address only counts its calls.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "devsim/camera_accounts.h"
#include "devsim/camera_media.h"
#include "devsim/camera_records.h"
#include "devsim/xml_text.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// Section that belongs to the family as a whole, beside the "recplay/<id>" section each start
// makes. StartPlay takes the next play id from it and DownloadSpeed keeps its count there.
constexpr char kPlayback[] = "playback";

// The last play id given and the calls of the download-speed address.
constexpr ModelField kPlaybackFields[] = {
    {"lastplayid", "0", K::kNumber},
    {"downloadspeed", "0", K::kNumber},
};
constexpr ModelSection kSections[] = {{kPlayback, kPlaybackFields}};

// The rates a control may name, matched letter for letter. "rate1" and "rate_1" are both taken,
// and Control stores the spelling it was sent, so the two are not merged into one.
constexpr std::array<std::string_view, 9> kRates = {
    "rate1", "rate_1", "rate2", "rate4", "rate8", "rate16", "rate1_2", "rate1_4", "rate1_8"};

// The camera's own RTCP ports of a playback.
constexpr char kRtcpVideo[] = "50001";
// Sent back by StartPlay whatever ports the request gave; the client's own four ports are kept in
// the play's section instead.
constexpr char kRtcpAudio[] = "50003";

// StartPlay writes under this name and FindPlay and State look it up, so the three must build it
// the same way: id "7" gives "recplay/7".
std::string PlaySection(std::string_view id) {
    return "recplay/" + std::string(id);
}

// Seconds of the day of "YYYY-MM-DDTHH:MM:SS" (0 for another form).
uint32_t DaySeconds(std::string_view time) {
    // The length is checked first, so time[10] and the substr calls below stay inside the text.
    // The 'T' is the one separator looked at.
    if (time.size() != 19 || time[10] != 'T') {
        return 0;
    }
    const auto h = Decimal(time.substr(11, 2), 23);
    const auto m = Decimal(time.substr(14, 2), 59);
    const auto s = Decimal(time.substr(17, 2), 59);
    // "2024-05-01T01:02:03" gives 1 * 3600 + 2 * 60 + 3 = 3723. The date is left out, so two times
    // compare sensibly within one day. A part that does not parse gives 0, the same as midnight.
    return h && m && s ? static_cast<uint32_t>(*h * 3600 + *m * 60 + *s) : 0;
}

// The playback named by the request's play id, or null (unknown, or stopped).
ModelEntries* FindPlay(ModelSections& sections, const std::string& playId) {
    // StartPlay counts up from 0 and hands out 1 first, so 0 names no playback.
    const auto id = Decimal(playId, UINT32_MAX);
    if (!id || *id == 0) {
        return nullptr;
    }
    // The lookup uses the text as sent, not the parsed number. Sections are named with
    // std::to_string, so "07" does not find the playback "7".
    const auto it = sections.find(PlaySection(playId));
    // A stopped playback keeps its section but counts as unknown here, so neither StartStream nor
    // Control can bring it back. State looks the section up itself and still reports "stop".
    if (it == sections.end() || EntryText(it->second, "state") == "stop") {
        return nullptr;
    }
    return &it->second;
}

// The camera's recording of that id, if it holds one.
std::optional<CameraRecording> FindRecording(ModelSections& sections, const std::string& id) {
    for (const CameraRecording& r : CameraRecordings(sections[kRecordingsSection])) {
        // Compared as text, so an id with leading zeros matches no recording. The recording is
        // returned by value, and the caller holds no reference into the list.
        if (id == std::to_string(r.id)) {
            return r;
        }
    }
    return std::nullopt;
}

bool IsDotted(const std::string& text) {
    size_t parts = 0;
    size_t at = 0;
    // With <= rather than <, a text ending in a dot gets one more round for its empty last part
    // instead of passing as if the dot were not there.
    while (at <= text.size()) {
        const size_t dot = std::min(text.find('.', at), text.size());
        if (!Decimal(std::string_view(text).substr(at, dot - at), 255)) {
            return false;
        }
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

// The checks run from the form of the request to the recording it names, and all of them come
// before the first write. A refused start therefore uses up no play id and leaves no section
// behind.
ModelAnswer StartPlay(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(
        request.feature,
        {{"desip", "rtpvideoport", "rtcpvideoport", "rtpaudioport", "rtcpaudioport", "starttime",
          "endtime", "playtime", "id", "isstartstream"}});
    if (!c || !IsDotted(c->Get("desip"))) {
        return Status(kMalformedStatus);
    }
    for (const char* port : {"rtpvideoport", "rtcpvideoport", "rtpaudioport", "rtcpaudioport"}) {
        if (!Decimal(c->Get(port), UINT16_MAX)) {
            return Status(kMalformedStatus);
        }
    }
    const std::string stream = c->Get("isstartstream");
    if (stream != "true" && stream != "false") {
        return Status(kMalformedStatus);
    }
    const std::optional<CameraRecording> recording = FindRecording(sections, c->Get("id"));
    if (!recording) {
        return Status(kNoSuchRecordingStatus);
    }
    ModelEntries& playback = sections[kPlayback];
    // The counter is stored as text; one that does not parse counts as 0, so the next id is 1. It
    // is written back before the play is stored, so the next start gets another id.
    const std::string id =
        std::to_string(Decimal(EntryText(playback, "lastplayid"), UINT32_MAX).value_or(0) + 1);
    SetEntry(playback, "lastplayid", id, K::kNumber);
    ModelEntries play;
    // The request's children are kept under their own names. Control later reads "starttime" and
    // "endtime" as the span for "pos", and State reads "starttime" to work out its timestamp.
    for (const auto& [name, text] : c->leaves) {
        SetEntry(play, name, text);
    }
    SetEntry(play, "recordbegin", recording->begintime);
    SetEntry(play, "recordend", recording->endtime);
    SetEntry(play, "state", "ready");
    SetEntry(play, "rate", "rate1");
    // An empty "playtime" means playback from the beginning of the requested span.
    const std::string at = c->Get("playtime").empty() ? c->Get("starttime") : c->Get("playtime");
    SetEntry(play, "time", at);
    sections[PlaySection(id)] = std::move(play);
    return {1,
            "recplayinfo",
            {{"playid", id, K::kNumber},
             {"rtcpvideoport", kRtcpVideo, K::kNumber},
             {"rtcpaudioport", kRtcpAudio, K::kNumber}}};
}

// Moves a playback from "ready" to "playing". In another state, such as "pause", the request is
// answered with 1 and changes nothing, so a repeated stream request does not undo a pause.
ModelAnswer StartStream(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"playid"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    ModelEntries* play = FindPlay(sections, c->Get("playid"));
    if (play == nullptr) {
        return Status(kNoSuchPlayStatus);
    }
    if (EntryText(*play, "state") == "ready") {
        SetEntry(*play, "state", "playing");
    }
    return Status(1);
}

// One handler for each control type. The rate's spelling is checked before the play id and the
// control type after it, so an unknown type on an unknown playback is answered with
// kNoSuchPlayStatus.
ModelAnswer Control(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"playid", "ctrltype", "rate", "time"},
                                                       {"playid", "ctrltype", "rate"},
                                                       {"playid", "ctrltype", "time"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    const std::string type = c->Get("ctrltype");
    const std::string rate = c->Get("rate");
    // A rate is checked whenever it is sent, even with a type that does not use it, such as
    // "pause".
    if (c->Has("rate") && std::find(kRates.begin(), kRates.end(), rate) == kRates.end()) {
        return Status(kMalformedStatus);
    }
    ModelEntries* play = FindPlay(sections, c->Get("playid"));
    if (play == nullptr) {
        return Status(kNoSuchPlayStatus);
    }
    if (type == "pause") {
        SetEntry(*play, "state", "pause");
    } else if (type == "continue") {
        SetEntry(*play, "state", "playing");
    } else if (type == "stop") {
        SetEntry(*play, "state", "stop");
    } else if (type == "pos") {
        const std::string time = c->Get("time");
        if (time.size() != 19 || time[10] != 'T') {
            return Status(kMalformedStatus);
        }
        // Times of this form run from year to second with fixed widths, so comparing them as text
        // orders them in time. Both ends of the span are allowed: a "pos" equal to "endtime"
        // passes.
        if (time < EntryText(*play, "starttime") || time > EntryText(*play, "endtime")) {
            return Status(kOutsideSpanStatus);
        }
        SetEntry(*play, "time", time);
    } else if (type == "rate") {
        if (!c->Has("rate")) {
            return Status(kMalformedStatus);
        }
        SetEntry(*play, "rate", rate);
    } else {
        return Status(kMalformedStatus);
    }
    return Status(1);
}

ModelAnswer State(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"playid"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    // Searches directly instead of through FindPlay, so that a stopped playback can still be asked
    // for its state.
    const auto it = sections.find(PlaySection(c->Get("playid")));
    if (it == sections.end()) {
        return Status(kNoSuchPlayStatus);
    }
    const ModelEntries& play = it->second;
    // This is the time StartPlay or the last "pos" control wrote; playing does not move it on.
    const std::string time = EntryText(play, "time");
    const uint32_t from = DaySeconds(EntryText(play, "starttime"));
    const uint32_t now = DaySeconds(time);
    // The timestamp is the seconds from "starttime" to the current time: 10:00:00 and 10:01:30
    // give 36090 - 36000 = 90. Both are unsigned, so a time of day before the start is answered
    // with 0 rather than a wrapped difference.
    return {1,
            "recplaystateinfo",
            {{"state", EntryText(play, "state")},
             {"time", time},
             {"timestamp", std::to_string(now >= from ? now - from : 0), K::kNumber}}};
}

// The count is kept as text and read back on each call; one that does not parse starts again from
// 0, making this call the first.
ModelAnswer DownloadSpeed(ModelSections& sections, const ModelRequest&) {
    ModelEntries& playback = sections[kPlayback];
    SetEntry(
        playback, "downloadspeed",
        std::to_string(Decimal(EntryText(playback, "downloadspeed"), UINT32_MAX).value_or(0) + 1),
        K::kNumber);
    return Status(1);
}

// Each row ties an address to its handler and to the element its parameters come in. The
// download-speed row names no element, and its handler ignores the request.
constexpr ModelPath kPaths[] = {
    CustomPath("POST", "//zuvapi//rec//1//recstartplay", ModelBody::kFeature, "recplayparam",
               StartPlay),
    CustomPath("POST", "//zuvapi//rec//startstream", ModelBody::kFeature, "startstreamparam",
               StartStream),
    CustomPath("POST", "//zuvapi//rec//1//recplayctrl", ModelBody::kFeature, "recplayctrlparam",
               Control),
    CustomPath("POST", "//zuvapi//rec//1//recplaystate", ModelBody::kFeature, "recplaystateparam",
               State),
    CustomPath("POST", "//zuvapi//rec//1//downloadspeed", ModelBody::kAuthOnly, nullptr,
               DownloadSpeed),
};

}  // namespace

// The family is built on the first call and lives until the program ends, as do the tables it is
// made from, so callers may keep the reference.
const ModelFamily& ModelFamily_Playback() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
