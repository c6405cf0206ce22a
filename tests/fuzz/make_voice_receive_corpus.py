#!/usr/bin/env python3
"""Writes the seed inputs of voice_receive_fuzz into corpus/voice_receive/:
a configuration byte and records (kind, clock step in ms, 16-bit length,
data) as voice_receive_fuzz.cpp reads them. RTP and RTCP packets are
built here from RFC 3550, 2198, 4585 and 4733, so the seeds do not depend
on the code under test. Run from anywhere; rewrites the folder in place."""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

RTP, RTP_OTHER, RTCP, RTCP_OTHER, FAR, PULL, CAPTURE, NACK, CONTROL = range(9)
# The engine's codecs without the feature ones, in its list's order (the
# far end's codec index): opus 48, 16 and 8 kHz, PCMU, PCMA, G.729, L16 8,
# 16 and 32 kHz.
CODECS = 9
LOCAL_SSRC = 0x11223344
FAR_SSRC = 0x5EED5EED


def record(kind, step=0, data=b""):
    return struct.pack(">BBH", kind, step, len(data)) + data


def rtp(pt, seq, ts, ssrc, payload, marker=False):
    return struct.pack(">BBHII", 0x80, (0x80 if marker else 0) | pt, seq & 0xFFFF, ts & 0xFFFFFFFF, ssrc) + payload


def ulaw(sample):
    sign = 0x80 if sample < 0 else 0
    sample = min(abs(sample), 32635) + 0x84
    exponent = 7
    while exponent > 0 and not sample & (0x4000 >> (7 - exponent)):
        exponent -= 1
    return ~(sign | (exponent << 4) | ((sample >> (exponent + 3)) & 0x0F)) & 0xFF


def tone(n, start=0):
    import math
    return bytes(ulaw(int(8000 * math.sin(2 * math.pi * 700 * (start + i) / 8000))) for i in range(n))


def far(codec, flags=0, step=20):
    return record(FAR, step, bytes([codec, flags]))


def pull(times=1):
    return record(PULL, 0, bytes([times - 1]))


def rtcp_packet(pt, count, body):
    return struct.pack(">BBH", 0x80 | count, pt, len(body) // 4) + body


def sender_report(ssrc, blocks=b"", count=0):
    return rtcp_packet(200, count, struct.pack(">IIIIII", ssrc, 0xE0000000, 0x80000000, 160000, 500, 80000) + blocks)


def block(ssrc, lost=0, highest=1000, lsr=0, dlsr=0):
    return struct.pack(">IIIIII", ssrc, lost, highest, 12, lsr, dlsr)


def sdes(ssrc, cname=b"far"):
    chunk = struct.pack(">I", ssrc) + bytes([1, len(cname)]) + cname + b"\0"
    chunk += b"\0" * (-len(chunk) % 4)
    return rtcp_packet(202, 1, chunk)


def nack(media, fcis, sender=FAR_SSRC):
    return rtcp_packet(205, 1, struct.pack(">II", sender, media) + b"".join(struct.pack(">HH", p, m) for p, m in fcis))


def seeds():
    out = []
    # Each codec from the far end, pulled as it plays, one lost and one
    # restart of its numbering on the way.
    for codec in range(CODECS):
        body = b""
        for i in range(40):
            body += far(codec, 4 if i == 20 else 8 if i == 30 else 0) + pull(2)
        out.append(bytes([0x80]) + body)
    # Every SRTP suite: the far end's protected stream, a restart of its
    # SRTP with its numbering, and copies of early packets after it.
    for suite in range(1, 7):
        body = b"".join(far(3) + pull(2) for _ in range(30))
        body += record(CONTROL, 0, b"\x00") + b"".join(far(3) + pull(2) for _ in range(10))
        body += record(RTP, 20, rtp(0, 1000, 50000, FAR_SSRC, tone(160)))
        out.append(bytes([suite]) + body)
    # RED around PCMU, as the far end sends it and with a redundant block
    # whose length runs past the packet.
    body = b"".join(far(3, 1) + pull(2) for _ in range(20))
    red = bytes([0x80, 0x00, 0x50, 0xA0]) + bytes([0]) + tone(160) + tone(160)
    body += record(RTP, 20, rtp(116, 1020, 53200, FAR_SSRC, red))
    body += record(RTP, 20, rtp(116, 1021, 53360, FAR_SSRC, bytes([0x80, 0, 0x53, 0xFF, 0]) + tone(40)))
    out.append(bytes([0]) + body)
    # Telephone events among the audio, the first of one lost.
    body = b""
    for i in range(30):
        body += far(3) + pull(2)
        if i % 6 == 2:
            body += far(3, 2 | (4 if i == 8 else 0), 0) + far(3, 2, 0)
    out.append(bytes([0]) + body)
    # RTCP compounds from the far end: SR with a block about the channel's
    # stream, SDES, BYE, a PLI and an APP; then one from another address.
    compound = (sender_report(FAR_SSRC, block(LOCAL_SSRC, 0x01000010, 3000, 0x12345678, 6553), 1) +
                sdes(FAR_SSRC) + rtcp_packet(203, 1, struct.pack(">I", FAR_SSRC)) +
                rtcp_packet(206, 1, struct.pack(">II", FAR_SSRC, LOCAL_SSRC)) +
                rtcp_packet(204, 0, struct.pack(">I4sI", FAR_SSRC, b"name", 7)))
    body = b"".join(far(3) + pull(2) for _ in range(10))
    body += record(RTCP, 5, compound) + record(RTCP_OTHER, 5, compound) + record(RTCP, 5, compound[:-3])
    out.append(bytes([0]) + body)
    # NACKs: the channel sends, the far end asks for packets once, twice
    # over and in the 64 KB datagram; another address asks the same; and a
    # raw NACK for the channel's SSRC.
    body = record(CAPTURE, 0, bytes([60]))
    body += record(NACK, 5, bytes([0, 0, 1]) + bytes([3, 0, 0, 5, 0xFF, 0xFF]))
    body += record(NACK, 5, bytes([0, 0, 2]) + bytes([3, 0, 0, 5, 0xFF, 0xFF]))
    body += record(NACK, 5, bytes([1, 0, 1]) + bytes([3, 0, 0]))
    body += record(NACK, 5, bytes([0, 0x3F, 0xF5]) + bytes([16, 0xFF, 0xFF]))
    body += record(CAPTURE, 0, bytes([40])) + record(NACK, 250, bytes([0, 0, 1]) + bytes([16, 0xFF, 0xFF]))
    body += record(RTCP, 5, nack(LOCAL_SSRC, [(0, 0xFFFF), (17, 0xFFFF)] * 4))
    out.append(bytes([0x80]) + body)
    out.append(bytes([0x81]) + body)
    # A new source after a re-INVITE: the far end's SSRC changes while it
    # goes on; the SDP names the next one; a forged one beside it.
    body = b"".join(far(3) + pull(2) for _ in range(20))
    body += record(CONTROL, 0, b"\x01\x00\x00\x00\x00") + b"".join(far(3, 16 if i == 0 else 0) + pull(2)
                                                                  for i in range(10))
    body += record(CONTROL, 0, b"\x01\xBE\xEF\x00\x01")
    body += b"".join(record(RTP, 20, rtp(0, 7000 + i, 900000 + 160 * i, 0xBEEF0001, tone(160))) +
                     record(RTP_OTHER, 0, rtp(0, 100 + i, 1000 + 160 * i, 0xBEEF0002, tone(160))) + pull(2)
                     for i in range(10))
    body += record(CONTROL, 0, b"\x02\x00\x00\x00\x05")
    out.append(bytes([0]) + body)
    # A talk spurt's last packet after the next spurt's first, a second of
    # silence between.
    body = b""
    for i in range(13):
        body += record(RTP, 20, rtp(0, 2000 + i, 160 * i, FAR_SSRC, tone(160, 160 * i))) + pull(2)
    body += record(RTP, 200, rtp(0, 2014, 160 * 114, FAR_SSRC, tone(160), True))
    body += record(RTP, 0, rtp(0, 2013, 160 * 13, FAR_SSRC, tone(160)))
    body += pull(30)
    out.append(bytes([0]) + body)
    return out


def main():
    folder = os.path.join(HERE, "corpus", "voice_receive")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i, seed in enumerate(seeds()):
        with open(os.path.join(folder, "%02d.bin" % i), "wb") as out:
            out.write(seed)


if __name__ == "__main__":
    main()
