#pragma once

#include <QByteArray>
#include <cstdint>

namespace cv {

// The Blowfish block cipher (64-bit blocks, 16 rounds, the standard initial
// tables). Blocks are big-endian per 32-bit half.
class Blowfish
{
public:
    Blowfish() { reset(); }
    ~Blowfish() { wipe(); }
    Blowfish(const Blowfish&) = delete;
    Blowfish& operator=(const Blowfish&) = delete;

    // Initial tables, then the standard key schedule. key must not be empty;
    // at most 72 bytes take part (callers cut to 56).
    void setKey(const unsigned char* key, int length);
    // Back to the initial tables.
    void reset();
    // Zeroes the whole schedule.
    void wipe();

    void encrypt(uint32_t& left, uint32_t& right) const;
    void decrypt(uint32_t& left, uint32_t& right) const;

    // In place; length is a multiple of 8 (a shorter rest is left alone).
    void encryptEcb(unsigned char* data, qsizetype length) const;
    void decryptEcb(unsigned char* data, qsizetype length) const;

private:
    uint32_t f(uint32_t x) const;

    uint32_t m_p[18];
    uint32_t m_s[4][256];
};

} // namespace cv
