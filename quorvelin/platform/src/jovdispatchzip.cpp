#include "src/jovdispatchzip.h"

namespace {

// Weight of a new sample in a running mean.
constexpr double kNewWeight = 0.25;

double Mean(bool known, double mean, double sample) {
    return known ? mean + kNewWeight * (sample - mean) : sample;
}

}  // namespace

bool CNodeZipPolicy::Try(bool busy) {
    const bool linkBound = m_dwWritesSinceWait < kLinkMemory;
    if (linkBound ? !Pays() : busy) {
        return false;
    }
    return !Resting();
}

bool CNodeZipPolicy::Resting() {
    if (m_dwRestLeft == 0) {
        return false;
    }
    --m_dwRestLeft;
    return true;
}

bool CNodeZipPolicy::Pays() {
    if (!m_bZipKnown || !m_bLinkKnown) {
        return true;  // measure it
    }
    // Per content byte, compressing takes 1 / zipRate here and expanding about as long at the
    // receiver; the link saves `saved` bytes of 1 / linkRate each.
    if (m_dZipRate * m_dSaved > 2 * m_dLinkRate) {
        return true;
    }
    if (++m_dwSinceProbe >= kProbeEvery) {
        m_dwSinceProbe = 0;
        return true;
    }
    return false;
}

void CNodeZipPolicy::Zipped(uint32_t n, uint32_t zipLen, uint64_t ns) {
    const double rate = static_cast<double>(n) / static_cast<double>(ns == 0 ? 1 : ns);
    const double saved =
        zipLen == 0 || zipLen >= n ? 0.0 : static_cast<double>(n - zipLen) / static_cast<double>(n);
    m_dZipRate = Mean(m_bZipKnown, m_dZipRate, rate);
    m_dSaved = Mean(m_bZipKnown, m_dSaved, saved);
    m_bZipKnown = true;

    if (Gained(zipLen, n)) {
        m_dwMisses = 0;
        m_dwRest = kFirstRest;
        return;
    }
    if (m_dwMisses < kMissLimit) {
        if (++m_dwMisses == kMissLimit) {
            m_dwRestLeft = m_dwRest;
        }
        return;
    }
    // A retry after a rest that still did not pay: rest longer.
    m_dwRest = m_dwRest * 2 > kLongestRest ? kLongestRest : m_dwRest * 2;
    m_dwRestLeft = m_dwRest;
}

void CNodeZipPolicy::Wrote(size_t bytes, uint64_t ns, bool waited) {
    if (!waited) {
        if (m_dwWritesSinceWait < kLinkMemory) {
            ++m_dwWritesSinceWait;
        }
        return;
    }
    const double rate = static_cast<double>(bytes) / static_cast<double>(ns == 0 ? 1 : ns);
    m_dLinkRate = Mean(m_bLinkKnown, m_dLinkRate, rate);
    m_bLinkKnown = true;
    m_dwWritesSinceWait = 0;
}
