// Alias table of zTemplate (template definitions).
//
// Each bucket is a chain: the bucket's primary entry, then overflow entries linked by index.
// Chains are walked at most kAliasMaxCycle links; a longer chain means a damaged table and the
// walk is abandoned with a "Cycle" line.
#include "jov/jovlog.h"

namespace jov_alias {
constexpr uint32_t kAliasMaxCycle = 10;
constexpr uint16_t kAliasNone = 0xFFFF;
}  // namespace jov_alias

template <class I, int N, class A, uint8_t L>
BOOL zTemplate<I, N, A, L>::SetInstAlias(uint16_t insId, const char* alias, uint8_t len) {
    using namespace jov_alias;
    if (alias == nullptr) {
        return 0;
    }
    CInstance* inst = InstanceAt(insId);
    const bool setInst = inst != nullptr && len <= L;
    if (insId == CInstance::DAEMON) {
        // The daemon is found by its own alias; it never enters the table.
        if (setInst) {
            std::memcpy(inst->m_achAlias, alias, len);
            inst->m_byAliasLen = len;
        }
        return 1;
    }

    // Everything is checked before the table is changed, so a refusal leaves no entry behind.
    const uint32_t bucket = BucketOf(alias, len);
    TAliasEntry& primary = m_atPrimary[bucket];
    TAliasEntry* tail = nullptr;
    int freeIdx = -1;
    if (primary.wInsId != kAliasNone) {
        for (int i = 0; i < N; ++i) {
            if (m_atOverflow[i].wInsId == kAliasNone) {
                freeIdx = i;
                break;
            }
        }
        if (freeIdx < 0) {
            return 0;
        }
        tail = &primary;
        uint32_t cyc = 0;
        while (tail->dwLink != kAliasNone) {
            if (++cyc > kAliasMaxCycle || tail->dwLink >= static_cast<uint32_t>(N)) {
                JovPrintf(1, 0, "SetInstAlias() return Cycle as dwCycTime=%d\n",
                          static_cast<int>(cyc));
                return 0;
            }
            tail = &m_atOverflow[tail->dwLink];
        }
    }
    if (setInst) {
        CInstance* other = FindInstByAlias(alias, len);
        if (other != nullptr && other != inst) {
            return 0;
        }
    }

    if (tail == nullptr) {
        primary = {insId, bucket, kAliasNone};
    } else {
        m_atOverflow[freeIdx] = {insId, bucket, kAliasNone};
        tail->dwLink = static_cast<uint32_t>(freeIdx);
        ++m_wOverflowUsed;
    }
    if (setInst) {
        std::memcpy(inst->m_achAlias, alias, len);
        inst->m_byAliasLen = len;
    }
    return 1;
}

template <class I, int N, class A, uint8_t L>
CInstance* zTemplate<I, N, A, L>::FindInstByAlias(const char* alias, uint8_t len) {
    using namespace jov_alias;
    if (alias == nullptr || len == 0 || len > L) {
        return nullptr;
    }
    // An instance without an alias never matches.
    auto matches = [alias, len](CInstance* inst) {
        return inst != nullptr && inst->m_byAliasLen == len &&
               std::memcmp(inst->m_achAlias, alias, len) == 0;
    };
    if (matches(&m_aInst[0])) {
        return &m_aInst[0];
    }
    const TAliasEntry* entry = &m_atPrimary[BucketOf(alias, len)];
    if (entry->wInsId != kAliasNone) {
        CInstance* inst = InstanceAt(entry->wInsId);
        if (matches(inst)) {
            return inst;
        }
    }
    uint32_t cyc = 0;
    while (entry->dwLink != kAliasNone) {
        if (++cyc > kAliasMaxCycle || entry->dwLink >= static_cast<uint32_t>(N)) {
            JovPrintf(1, 0, "FindInstByAlias() return Cycle as dwCycTime=%d\n",
                      static_cast<int>(cyc));
            return nullptr;
        }
        entry = &m_atOverflow[entry->dwLink];
        CInstance* inst = InstanceAt(entry->wInsId);
        if (matches(inst)) {
            return inst;
        }
    }
    return nullptr;
}

template <class I, int N, class A, uint8_t L>
BOOL zTemplate<I, N, A, L>::ClearInstAlias(uint16_t insId, const char* alias, uint8_t len) {
    using namespace jov_alias;
    if (alias == nullptr || len > L || insId == CInstance::DAEMON) {
        return 0;
    }
    const uint32_t bucket = BucketOf(alias, len);
    TAliasEntry* head = &m_atPrimary[bucket];

    // Removes *victim: each successor's contents move one place towards the head and the last
    // entry of the chain is freed; an entry without successors is unlinked from prev (or, as
    // the primary entry, simply emptied).
    auto remove = [this](TAliasEntry* prev, TAliasEntry* victim, bool atPrimary) -> BOOL {
        if (victim->dwLink == kAliasNone) {
            if (prev == nullptr) {
                *victim = {kAliasNone, 0, kAliasNone};
            } else {
                prev->dwLink = kAliasNone;
                *victim = {kAliasNone, 0, kAliasNone};
                --m_wOverflowUsed;
            }
            return 1;
        }
        TAliasEntry* cur = victim;
        uint32_t cyc = 0;
        for (;;) {
            if (++cyc > kAliasMaxCycle || cur->dwLink >= static_cast<uint32_t>(N)) {
                if (atPrimary) {
                    JovPrintf(1, 0, "ClearInstAlias(1) return Cycle as dwCycTime=%d\n",
                              static_cast<int>(cyc));
                } else {
                    JovPrintf(1, 0, "ClearInstAlias(3) return Cycle as dwCycTime=%d\n",
                              static_cast<int>(cyc));
                }
                return 0;
            }
            TAliasEntry* next = &m_atOverflow[cur->dwLink];
            cur->wInsId = next->wInsId;
            cur->dwBucket = next->dwBucket;
            if (next->dwLink == kAliasNone) {
                cur->dwLink = kAliasNone;
                *next = {kAliasNone, 0, kAliasNone};
                --m_wOverflowUsed;
                return 1;
            }
            cur = next;
        }
    };

    if (head->wInsId == insId) {
        return remove(nullptr, head, true);
    }
    TAliasEntry* prev = head;
    uint32_t cyc = 0;
    while (prev->dwLink != kAliasNone) {
        if (++cyc > kAliasMaxCycle || prev->dwLink >= static_cast<uint32_t>(N)) {
            JovPrintf(1, 0, "ClearInstAlias(2) return Cycle as dwCycTime=%d\n",
                      static_cast<int>(cyc));
            return 0;
        }
        TAliasEntry* entry = &m_atOverflow[prev->dwLink];
        if (entry->wInsId == insId) {
            return remove(prev, entry, false);
        }
        prev = entry;
    }
    return 0;
}
