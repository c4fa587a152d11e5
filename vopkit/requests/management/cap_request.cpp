// Rows and hooks of the capability query and the pass-through request.
#include "requests/management/cap_request.h"

#include <cstring>
#include <string_view>

#include "core/cginormal.h"
#include "vopkit/vykcap.h"

namespace {

constexpr std::string_view kCapPath = "//zuvapi//getcap?";
constexpr std::string_view kCapAsk = "=true";

// Appends text at *used in out; false when it does not fit with a terminating zero after it.
bool Append(char* out, size_t outSize, size_t* used, std::string_view text) {
    if (outSize - *used <= text.size()) {
        return false;
    }
    std::memcpy(out + *used, text.data(), text.size());
    *used += text.size();
    out[*used] = '\0';
    return true;
}

// "//zuvapi//getcap?" and name=true for each name, joined by "&". The names go into the request
// line unescaped, so a name holding a blank, CR or LF is refused; so is a query whose values
// have nowhere to go.
bool ComposeCapPath(const void* record, char* out, size_t outSize) {
    const auto* query = static_cast<const TCapQuery*>(record);
    if (outSize == 0 ||
        (query->count > 0 && (query->names == nullptr || query->values == nullptr))) {
        return false;
    }
    size_t used = 0;
    out[0] = '\0';
    if (!Append(out, outSize, &used, kCapPath)) {
        return false;
    }
    for (uint16_t i = 0; i < query->count; ++i) {
        const char* name = query->names[i];
        if (name == nullptr || !cginormal::IsSafeHeadText(name)) {
            return false;
        }
        if ((i > 0 && !Append(out, outSize, &used, "&")) || !Append(out, outSize, &used, name) ||
            !Append(out, outSize, &used, kCapAsk)) {
            return false;
        }
    }
    return true;
}

// Every value 0, then each name's child of capinfo: "true" 1, "false" 0 (any case), else its
// decimal number.
void ReadCaps(const cgixml::XmlNode* root, void* record) {
    const auto* query = static_cast<const TCapQuery*>(record);
    for (uint16_t i = 0; i < query->count; ++i) {
        query->values[i] = 0;
    }
    if (root == nullptr) {
        return;
    }
    for (uint16_t i = 0; i < query->count; ++i) {
        const cgixml::XmlNode* child = cgixml::FindChild(root, query->names[i]);
        if (child == nullptr) {
            continue;
        }
        std::string_view text(child->value(), child->value_size());
        text = text.substr(0, cgixml::kStrLimit);
        if (cgixml::TrueText(text)) {
            query->values[i] = 1;
        } else {
            query->values[i] = static_cast<int32_t>(cgixml::DecimalValue(text));
        }
    }
}

// eventtype and body under transparentinfo. The event type must not hold a blank, CR or LF;
// both texts are escaped by the printer.
bool AddTransData(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                  TTempStrPool& /*pool*/) {
    const auto* data = static_cast<const TTransData*>(record);
    if (data->eventtype == nullptr || data->body == nullptr ||
        !cginormal::IsSafeHeadText(data->eventtype)) {
        return false;
    }
    return cgixml::AddNode_Text(data->eventtype, doc, feature, "eventtype") != nullptr &&
           cgixml::AddNode_Text(data->body, doc, feature, "body") != nullptr;
}

// The answer's event type and body into the caller's buffers, each bounded by its capacity.
void ReadTransData(const cgixml::XmlNode* root, void* record) {
    const auto* data = static_cast<const TTransData*>(record);
    if (root == nullptr) {
        return;
    }
    cgixml::Analvze_XmlStr(root, "eventtype", data->eventtype, VYK_TRANSDATA_EVENTTYPE_BYTES);
    const cgixml::XmlNode* body = cgixml::FindChild(root, "body");
    std::string_view text;
    if (body != nullptr) {
        text = std::string_view(body->value(), body->value_size());
    }
    text = text.substr(0, VYK_TRANSDATA_ANSWER_BYTES - 1);
    if (data->answer != nullptr && *data->answer != nullptr) {
        cgixml::CopyField(*data->answer, VYK_TRANSDATA_ANSWER_BYTES, text);
    }
    if (data->answerLength != nullptr) {
        *data->answerLength = static_cast<int>(text.size());
    }
}

}  // namespace

const TFrameRow kGetCapRow{
    .traceName = "Get Cap",
    .method = "GET",
    .path = nullptr,
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kLoginFirst,
    .body = FrameBody::kAuthOnly,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = "capinfo",
    .reply = nullptr,
    .build = nullptr,
    .parse = ReadCaps,
    .needsRecord = true,
    .makePath = ComposeCapPath,
};

const TFrameRow kSendTransDataRow{
    .traceName = "Send Trans Data",
    .method = "POST",
    .path = "//zuvapi//transparent ",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kLoginFirst,
    .body = FrameBody::kFeature,
    .feature = "transparentinfo",
    .request = nullptr,
    .replyRoot = "transparentinfo",
    .reply = nullptr,
    .build = AddTransData,
    .parse = ReadTransData,
    .needsRecord = true,
};
