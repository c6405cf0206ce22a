#!/usr/bin/env python3
"""Writes the seed inputs of call_event_fuzz into corpus/call_event/:
call-signalling frames (protoType 34) built by protoc --encode over the
schemas, so the seeds do not depend on the code under test."""
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMAS = os.path.join(HERE, "..", "..", "signalling", "source", "Quvprotobuf")


def varint(n):
    out = b""
    while True:
        byte = n & 0x7F
        n >>= 7
        if n:
            out += bytes([byte | 0x80])
        else:
            return out + bytes([byte])


def delimited(body):
    return varint(len(body)) + body


def encode(proto, message, text):
    return subprocess.run(["protoc", "-I", SCHEMAS, "--encode=" + message, proto],
                          input=text.encode(), check=True, capture_output=True).stdout


def octal(data):
    return "".join("\\%03o" % b for b in data)


SDP = ('sdp { owner { sessionId: 1 sessionVersion: 2 address: "10.0.0.1" sessionName: "s" } '
       'connection { netType: "IN" addrType: "IP4" address: "10.0.0.1" } '
       'audioMedia { media: "audio" port: "7078" transport: "RTP/AVP" formats { format: "0" } } '
       'audioAttributes { name: "rtpmap" payloadType: 0 encodingName: "PCMU" clockRate: 8000 } '
       'audioAttributes { name: "sendrecv" } '
       'videoMedia { media: "video" port: "9078" transport: "RTP/SAVP" formats { format: "96" } } '
       'videoAttributes { name: "rtpmap" payloadType: 96 encodingName: "H264" clockRate: 90000 } '
       'videoAttributes { name: "crypto" value: "1 AES_CM_128_HMAC_SHA1_80 inline:abc" } '
       'videoChannels { media { media: "video" port: "9080" transport: "RTP/AVP" } '
       'attributes { name: "rtpmap" value: "x" } } }')


def frame(event_text, extra=""):
    event = delimited(encode("call/CallEventData.proto", "CallEventDataInner", event_text))
    inner = delimited(encode("base/MsgData.proto", "comm.MsgDataInner", 'msgType: 0 data: "%s"' % octal(event)))
    return delimited(encode("base/MsgLite.proto", "MsgLiteInner",
                            'protoType: 34 protoData: "%s" %s' % (octal(inner), extra)))


def main():
    seeds = [
        frame('callEvent: 1 callId: "c1" caller: "a" called: "b" userData: "confid=x" ' + SDP,
              'protoRouter: "gw"'),
        frame('callEvent: 4 callId: "c1" isBfcp: 1 ' + SDP),
        frame('callEvent: 10 callId: "c1" cause: "486"'),
        frame('callEvent: 11 callId: "c1" cause: "1" customData: "<x/>"'),
        frame('callEvent: 2 callId: "c1"', "protoClientNo: 5"),
        b"\x02\x22\x00",
    ]
    folder = os.path.join(HERE, "corpus", "call_event")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i, seed in enumerate(seeds):
        with open(os.path.join(folder, "%02d.bin" % i), "wb") as out:
            out.write(seed)


if __name__ == "__main__":
    main()
