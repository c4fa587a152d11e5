// The event-name table and the application-description table: each entry is a copy of a text
// in its own pool block. One lock guards both tables so that a replaced copy is never freed
// while it is being read.
#include <cstring>
#include <mutex>
#include <string>

#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "src/jovcontext.h"
#include "src/jovevent.h"

namespace {

std::mutex g_descLock;

// A copy of text in a pool block, or null.
char* CopyText(const char* text) {
    const size_t len = std::strlen(text);
    if (len >= JOV_MAX_ALLOC_SIZE) {
        return nullptr;
    }
    auto* copy = static_cast<char*>(JovAllocMem(static_cast<uint32_t>(len + 1)));
    if (copy != nullptr) {
        std::memcpy(copy, text, len + 1);
    }
    return copy;
}

// Stores a copy of text in slot, freeing the copy it replaces.
void StoreCopy(char*& slot, const char* text) {
    char* copy = CopyText(text);
    if (copy == nullptr) {
        return;
    }
    char* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_descLock);
        old = slot;
        slot = copy;
    }
    JovFreeMem(old);
}

// Names of the library's own events, entered at start-up.
constexpr struct {
    uint16_t wEvent;
    const char* pchName;
} kLibEvents[] = {
    {255, "JOV_CONFIRM"},     {256, "JOV_POWERON"},          {257, "JOV_SWITCHMASTER"},
    {258, "JOV_SWITCHSLAVE"}, {259, "JOV_OVERFLOW"},         {260, "JOV_EXCEPTION_IND"},
    {261, "JOV_INSNOTEXIST"}, {262, "JOV_DISCONNECT"},       {263, "JOV_BROADCASTACK"},
    {264, "JOV_NODECLOSE"},   {265, "JOV_NETBRAECHO"},       {272, "JOV_NETBRAECHOACK"},
    {288, "JOV_QUIT"},        {289, "JOV_NETSTATEST"},       {290, "JOV_NETSTATESTACK"},
    {291, "JOV_APPCONN_ACK"}, {546, "JOV_COMPRESS_SUPPORT"}, {547, "JOV_COMPRESS_MSG"},
};

}  // namespace

void JovRegistLibEvents() {
    // Stored directly: the start-up runs this before it sets the initialised flag, which
    // JovAddEventDesc requires.
    for (const auto& ev : kLibEvents) {
        StoreCopy(JovCtx().m_apEventDesc[ev.wEvent], ev.pchName);
    }
}

// Run by the library's stop: frees every stored text under the same lock the readers take.
void CJovContext::FreeDescTables() {
    std::lock_guard<std::mutex> lock(g_descLock);
    for (char*& text : m_apAppDesc) {
        JovFreeMem(text);
        text = nullptr;
    }
    for (char*& text : m_apEventDesc) {
        JovFreeMem(text);
        text = nullptr;
    }
}

extern "C" {

void JovAddEventDesc(const char* name, uint16_t event) {
    if (!IsJovInitd() || name == nullptr || event >= JOV_EVENT_NUM) {
        return;
    }
    StoreCopy(JovCtx().m_apEventDesc[event], name);
}

const char* JovEventDesc(uint16_t event) {
    if (event >= JOV_EVENT_NUM) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_descLock);
    return JovCtx().m_apEventDesc[event];
}

void JovEventDescShow(uint16_t event) {
    std::string name;
    bool found = false;
    if (event < JOV_EVENT_NUM) {
        std::lock_guard<std::mutex> lock(g_descLock);
        if (const char* stored = JovCtx().m_apEventDesc[event]) {
            name = stored;
            found = true;
        }
    }
    if (found) {
        JovPrintf(1, 0, "Event %4d: %s\n", static_cast<int>(event), name.c_str());
    } else {
        JovPrintf(1, 0, "Event %4d not exist\n", static_cast<int>(event));
    }
}

void JovAppDescAdd(uint16_t appId, const char* text) {
    if (!IsJovInitd() || text == nullptr || appId < 1 || appId > JOV_MAX_APP_NUM) {
        return;
    }
    StoreCopy(JovCtx().m_apAppDesc[appId - 1], text);
}

}  // extern "C"
