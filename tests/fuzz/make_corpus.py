#!/usr/bin/env python3
"""Writes the seed inputs of the signalling and launcher fuzz targets into
corpus/<target>/.

Protocol bodies come from protoc --encode over the schemas, so the seeds do
not depend on the code under test. Run from anywhere; rewrites corpus/ in
place.
"""
import json
import os
import shutil
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMAS = os.path.join(HERE, "..", "..", "signalling", "source", "Quvprotobuf")
CONFERENCE_SCHEMAS = os.path.join(HERE, "..", "..", "signalling", "source", "serviceConference", "Quvprotobuf")
CHATROOM_SCHEMAS = os.path.join(HERE, "..", "..", "signalling", "source", "serviceChatroom", "Quvprotobuf")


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


def encode(proto, message, text, root=SCHEMAS):
    return subprocess.run(["protoc", "-I", root, "--encode=" + message, proto],
                          input=text.encode(), check=True, capture_output=True).stdout


def envelope(proto_type, data=b"", extra=""):
    text = "protoType: %d protoErrorCode: 200 %s" % (proto_type, extra)
    if data:
        text += ' protoData: "%s"' % "".join("\\%03o" % b for b in data)
    return delimited(encode("base/MsgLite.proto", "MsgLiteInner", text))


def group_push():
    inner = encode("notice/PushGroupMsg.proto", "notice.PushGroupMsgInner",
                   'msgType: 1 msgContent: "hi" msgSender: 7 groupId: 9 extOpts: "UDJQ" msgDomain: "d"')
    return delimited(encode("base/MsgData.proto", "comm.MsgDataInner",
                            'msgType: 1 version: 5 data: "%s"' % "".join("\\%03o" % b for b in delimited(inner))))


def conference_push():
    inner = encode("ConferenceNotification.proto", "ConferenceNotificationInner",
                   'var: 5 jsonStr: "{\\"confId\\":\\"c\\"}"', CONFERENCE_SCHEMAS)
    return delimited(encode("base/MsgData.proto", "comm.MsgDataInner",
                            'data: "%s"' % "".join("\\%03o" % b for b in delimited(inner))))


def sync_answer():
    packed = zlib.compress(b"a" * 300)
    body = encode("login/SyncMsgResp.proto", "SyncMsgRespInner",
                  'messages { version: 1 msgContent: "%s" msgContentLen: 300 } messages { msgContent: "hi" }'
                  % "".join("\\%03o" % b for b in packed))
    return delimited(body)


def stream_clock():
    """The pullers' stream clock: records of track (1: bit 0 video, bit 1 a
    sequence header, bit 2 another connection), stamp (4) and arrival step
    in ms (2)."""
    def rec(flags, ts, step):
        return struct.pack(">BIH", flags, ts & 0xFFFFFFFF, step)
    def live(seconds, base=0, late=0):
        out, a, v = [], 0, 0
        while a < seconds * 1000 or v < seconds * 1000:
            if a <= v:
                out.append((0, base + a, a + late))
                a += 23
            else:
                out.append((1, base + v, v))
                v += 40
        out.sort(key=lambda r: r[2])
        return out
    def records(tags):
        data, last = b"", 0
        for flags, ts, at in tags:
            data += rec(flags, ts, max(0, at - last))
            last = max(last, at)
        return data
    junk = [(1, i * 40, i * 2) for i in range(2000)] + [(f, ts, at + 4000) for f, ts, at in live(3)]
    lies = [(f, ts - 100000 if i % 10 == 9 else ts, at) for i, (f, ts, at) in enumerate(live(4, 200000))]
    return [
        records(live(4)),
        records(live(4, 0xFFFFF000, 3000)),
        records([(3, 0, 0)] + live(2, 90000) + [(5, 0, 100)] + live(2)),
        records(junk),
        records(lies),
    ]


def rtmp_pull_tags():
    """The live kit's tag handling: records of type (1), time stamp (4) and
    payload length (2, big-endian), then the payload."""
    def rec(kind, ts, payload):
        return struct.pack(">BIH", kind, ts, len(payload)) + payload
    sps, pps = b"\x67\x64\x00\x1f\xac\xd9", b"\x68\xeb\xe3\xcb"
    avc_header = (b"\x17\x00\x00\x00\x00\x01\x64\x00\x1f\xff\xe1" + struct.pack(">H", len(sps)) + sps +
                  b"\x01" + struct.pack(">H", len(pps)) + pps)
    def nalus(key, units):
        return (b"\x17" if key else b"\x27") + b"\x01\x00\x00\x00" + b"".join(
            struct.pack(">I", len(u)) + u for u in units)
    idr = b"\x65\x88\x84\x21"
    annexb = b"\x00\x00\x00\x01" + sps + b"\x00\x00\x00\x01" + pps + b"\x00\x00\x01" + idr
    aac_header, aac_raw = b"\xaf\x00\x12\x10", b"\xaf\x01" + b"\x21" * 40
    def amf_str(t):
        return b"\x02" + struct.pack(">H", len(t)) + t
    def amf_key(t):
        return struct.pack(">H", len(t)) + t
    meta = amf_str(b"onMetaData") + b"\x03" + amf_key(b"sync_timestamp") + b"\x00" + struct.pack(">d", 5000) + b"\x00\x00\x09"
    ecma = amf_str(b"onMetaData") + b"\x08\x00\x00\x00\x01" + amf_key(b"sync_timestamp") + b"\x00" + struct.pack(">d", 1) + b"\x00\x00\x09"
    return [rec(9, 0, avc_header) + rec(9, 40, nalus(True, [idr])) + rec(9, 80, nalus(False, [b"\x41\x9a", b"\x06\x05"])),
            rec(9, 0, avc_header) + rec(9, 40, nalus(True, [annexb])),
            rec(8, 0, aac_header) + rec(8, 23, aac_raw) + rec(18, 30, meta) + rec(8, 46, aac_raw),
            rec(18, 0, ecma) + rec(18, 1, amf_str(b"@setDataFrame") + meta),
            rec(8, 0, b"\x2f\xff\xfb") + rec(9, 100000, b"\x22\x01\x00\x00\x00") + rec(9, 1000, nalus(False, [b""]))]


class Bits:
    """H.264 bits most significant first, Exp-Golomb codes, and the RBSP
    trailing bits with emulation prevention."""
    def __init__(self):
        self.bits = []

    def u(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count - 1, -1, -1)]
        return self

    def ue(self, value):
        v = value + 1
        n = v.bit_length() - 1
        return self.u(0, n).u(v, n + 1)

    def se(self, value):
        return self.ue(2 * value - 1 if value > 0 else -2 * value)

    def done(self):
        bits = self.bits + [1]
        bits += [0] * (-len(bits) % 8)
        raw = bytes(int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8))
        out, zeros = b"", 0
        for b in raw:
            if zeros >= 2 and b <= 3:
                out += b"\x03"
                zeros = 0
            out += bytes([b])
            zeros = zeros + 1 if b == 0 else 0
        return out


def sps(width, height, scaling_delta=None):
    """A set (id 0) for width x height; with a scaling delta, of the high
    profile with its first scaling list's first delta."""
    w = Bits().u(0x67, 8).u(66 if scaling_delta is None else 100, 8).u(0, 8).u(30, 8).ue(0)
    if scaling_delta is not None:
        w.ue(1).ue(0).ue(0).u(0, 1).u(1, 1).u(1, 1).se(scaling_delta)
        scale = (8 + scaling_delta) % 256
        if scale:
            w.se(-scale if scale <= 128 else 256 - scale)
        w.u(0, 7)
    w.ue(0).ue(2).ue(1).u(0, 1).ue(width // 16 - 1).ue(height // 16 - 1).u(1, 1).u(1, 1).u(0, 1).u(0, 1)
    return w.done()


def flv_video():
    """The FLV video path: records of time stamp (4) and payload length (2,
    big-endian), then a video tag's body."""
    def rec(ts, payload):
        return struct.pack(">IH", ts, len(payload)) + payload
    def header(s, p):
        return (b"\x17\x00\x00\x00\x00\x01" + s[1:4] + b"\xff\xe1" + struct.pack(">H", len(s)) + s +
                b"\x01" + struct.pack(">H", len(p)) + p)
    def nalus(key, units):
        return (b"\x17" if key else b"\x27") + b"\x01\x00\x00\x00" + b"".join(
            struct.pack(">I", len(u)) + u for u in units)
    pps = b"\x68\xce\x38\x80"
    good = sps(320, 240)
    idr = Bits().u(0x65, 8).ue(0).ue(7).ue(0).u(0, 4).ue(0).done() + bytes(range(64))
    inter = b"\x41\x9a\x02\x04" + bytes(range(32))
    sei = b"\x06\x06\x01\xc4\x80"  # a recovery point, frame count 0
    return [rec(0, header(good, pps)) + rec(40, nalus(True, [idr])) + rec(80, nalus(False, [inter])),
            rec(0, nalus(True, [good, pps, idr])) + rec(40, nalus(False, [sei, inter])),
            rec(0, header(good, pps)) + rec(40, nalus(True, [idr])) + rec(80, header(sps(640, 480), pps)) +
            rec(120, nalus(True, [idr])),
            rec(0, header(good, pps)) + rec(40, nalus(True, [sps(8192, 4320), pps, idr])) +
            rec(80, nalus(False, [inter]))]


def flv_video_header(s, ts=0):
    """A record of the FLV video path: an AVC sequence header of `s` and
    a picture parameter set."""
    p = b"\x68\xce\x38\x80"
    body = (b"\x17\x00\x00\x00\x00\x01" + s[1:4] + b"\xff\xe1" + struct.pack(">H", len(s)) + s +
            b"\x01" + struct.pack(">H", len(p)) + p)
    return struct.pack(">IH", ts, len(body)) + body


def stun_seeds():
    """RFC 5769's IPv4 sample request and response, a bare Binding Request,
    a check with PRIORITY and ICE-CONTROLLING, a 28-byte indication and a
    response with an unknown comprehension-optional attribute."""
    sample_request = bytes.fromhex(
        "000100582112a442b7e7a701bc34d686fa87dfae802200105354554e20746573"
        "7420636c69656e74002400046e0001ff80290008932ff9b151263b3600060009"
        "6576746a3a6836765920202000080014 9aeaa70cbfd8cb56781ef2b5b2d3f249"
        "c1b571a280280004e57a3bcf".replace(" ", ""))
    sample_response = bytes.fromhex(
        "0101003c2112a442b7e7a701bc34d686fa87dfae8022000b7465737420766563"
        "746f7220002000080001a147e112a643000800142b91f599fd9e90c38c7489f9"
        "2af9ba53f06be7d780280004c07d4c96")
    header = lambda kind, length, tid: struct.pack(">HHI", kind, length, 0x2112A442) + tid
    tid = bytes(range(1, 13))
    bare = header(0x0001, 0, tid)
    body = struct.pack(">HHI", 0x0024, 4, 2) + struct.pack(">HHQ", 0x802A, 8, 7)
    check = header(0x0001, len(body) + 8, tid) + body
    check += struct.pack(">HHI", 0x8028, 4, (zlib.crc32(check) ^ 0x5354554E) & 0xFFFFFFFF)
    indication = header(0x0011, 8, tid) + struct.pack(">HHI", 0x8028, 4, 0)
    mapped = struct.pack(">HHBBHI", 0x0001, 8, 0, 1, 40000, 0x7F000001)
    response = header(0x0101, len(mapped) + 8, tid) + mapped + struct.pack(">HH", 0x8055, 3) + b"abc\0"
    return [sample_request, sample_response, bare, check, indication, response]


def flv_files():
    """FLV files: three good tags, the middle one then claiming 0xFFFFFF bytes or
    too few, and a last tag that lies with nothing behind it."""
    def tag(kind, ts, body, size=None):
        size = len(body) if size is None else size
        head = bytes([kind]) + size.to_bytes(3, "big") + (ts & 0xFFFFFF).to_bytes(3, "big") + bytes([ts >> 24]) + bytes(3)
        return head + body + (len(body) + 11).to_bytes(4, "big")
    header = b"FLV\x01\x05" + (9).to_bytes(4, "big") + bytes(4)
    tags = [(9, 0, b"\x17\x00\x00\x00\x00" + bytes(20)), (8, 0, b"\xaf\x01" + bytes(30)),
            (9, 40, b"\x27\x01\x00\x00\x00" + bytes(60))]
    good = header + b"".join(tag(*t) for t in tags)
    lying = header + tag(*tags[0]) + tag(*tags[1], size=0xFFFFFF) + tag(*tags[2])
    short = header + tag(*tags[0]) + tag(*tags[1], size=3) + tag(*tags[2])
    last = header + tag(*tags[0]) + tag(*tags[2], size=0xFFFFFF)[:-4]
    return [good, lying, short, last]


def aac_frames():
    """The AV cache's AAC input: the record's ADTS bytes 2 and 3, then frames
    of a 2-byte length and their raw AAC (ffmpeg's, of a 1 kHz tone)."""
    mono24 = [bytes.fromhex(h) for h in (
        "010e9ada8a73b2897b44bdb25ebfe3fe3fc7f3d717a79cd5f1ffd3ff1fe9fbf9e35d6af5af7ffe9ff8ff4fdfcf1aeb57ad77fff17f7ff4"
        "fc75c6b8d5eb80d64ac8140c0c0c0d7818957bedd8b3dec3f94959c2160c4c342ca217a8e678506f929e65147cbe4f328a3e5f279828a2"
        "8f97cbe4f31ea2837cbe5ccf3c05145147cbe5f2f957bedd8b3dec3f94959c2160c4c342ca217a8e678506f929e65147cbe4f328a3e5f2"
        "79828a28f97cbe4f31ea2837cbe5ccf3c05145147cbe5f2f961dd16976ed2f3cf3cf3cf3cf3cc79e79e79e7b80",
        "011cf48be3d288742db598d738cae7edcffd3ff5d7d38d4bbb96bb91d91277a07c998c9f7d047c8d84fbfb87c3e3e183e1b6c0f7f701ff"
        "86c27dc81fe0c13ee40ff0609f7207f86c0f7206f86c0f7207f86c0f7d007c3613ef081f0d8009f0")]
    stereo44 = [bytes.fromhex(h) for h in (
        "2175cfffffe902bb7278a9dfae7fa7dff7f8d5ea6b55761ff8cc9cfef0bf93e077b4211f1f0d8f7f7847c7c1867f7d03e3e0c33fbc2327"
        "c362406de16e4f153bf5cff4fbfeff1abd4d6aac000000000038",
        "2115d3ca245c9b9959993ffebfeffffebae34d577d4d0091334d34d34d34558b64766c8c636b4767b236ec7b16a9384fc72a1e46e9b995"
        "9993ffebfeffffebae34d577d4d000000000000e")]

    def stream(config, frames):
        return config + b"".join(struct.pack(">H", len(f)) + f for f in frames)
    noise = bytes((i * 37 + 11) & 0xFF for i in range(120))
    return [
        stream(b"\x58\x40", mono24 * 4),                                   # LC 24 kHz mono, upsampled by FAAD2
        stream(b"\x50\x80", stereo44 * 4),                                 # LC 44.1 kHz stereo
        stream(b"\x50\x80", [stereo44[0], noise, stereo44[1], noise, noise, stereo44[0]]),
        stream(b"\x58\x40", mono24 + stereo44 + mono24),                   # frames of another configuration
        stream(b"\x51\x80", stereo44 * 3),                                 # 6 channels said
    ]


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i, seed in enumerate(seeds):
        with open(os.path.join(folder, "%02d.bin" % i), "wb") as out:
            out.write(seed)


def crash(target, name, data):
    """An input that once crashed its target: replayed by the target's test."""
    folder = os.path.join(HERE, "crashes", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".bin"), "wb") as out:
        out.write(data)


def main():
    keep_alive = b"\x02\x00\x00"
    frames = [envelope(20, extra="protoClientNo: 1"), envelope(15, group_push()), envelope(31, conference_push()),
              envelope(1127, sync_answer(), "protoClientNo: 3")]
    # Class-business levels whose heads are not in field order: an overlong
    # field 1, field 1 again after field 2, field 2 first.
    business = delimited(b"\x0a\x03abc")
    odd_heads = []
    for pre, post in ((b"\x08\x81\x80\x80\x80\x80\x00", b"\x18\x2a"), (b"\x08\x01", b"\x08\x07"),
                      (b"", b"\x08\x05")):
        wrapper = pre + b"\x12" + delimited(business) + post
        odd_heads.append(delimited(pre + b"\x12" + delimited(delimited(wrapper)) + post))
    write("signal_frame", [keep_alive, frames[0], keep_alive + frames[1] + frames[2], b"\x81\x80\x80\x20",
                           b"\x83\x80\x80\x80\x10abc"] + odd_heads)
    write("service_manager", frames + [envelope(59), envelope(2), envelope(6, extra="protoClientNo: 0")])
    packed = zlib.compress(b"hello " * 50)
    write("content_codec", [struct.pack("<I", 300) + packed, struct.pack("<I", 60 << 20) + packed[:10],
                            struct.pack("<I", 0) + b"aGk=", struct.pack("<I", 16) + bytes(16)])
    write("http_answer", [json.dumps(x).encode() for x in (
        {"statusCode": "0", "data": {"userId": "4242", "connectors": [{"addr": "127.0.0.1:8080"}]}},
        {"ip": "127.0.0.1", "port": 9000, "ssrc": 77},
        {"statusCode": "000000"},
    )] + [b"[" * 2000])
    config = b'{"type":"config","data":"{\\"langue\\":\\"0\\",\\"reserver2\\":3}"}\f'
    open_class = b'{"type":"openClassroom","data":"{\\"zudAppToken\\":\\"t\\",\\"zudClassId\\":\\"c7\\"}"}\f'
    write("launcher_pipe", [b"\x05" + config, b"\x00" + config + open_class + b'{"type":"closeClassroom","data":1}\f',
                            b"\x3f" + b"\f" + open_class + open_class])
    write("enter_json", [json.dumps({"zudUserId": "1", "zudClassId": "c", "zudAppToken": "t",
                                     "integralInfo": json.dumps({"pathId": "p"})}).encode(), b"{}", b"[1]"])
    offer = ("v=0\r\no=alice 3208988800 0 IN IP4 10.0.0.5\r\ns=call\r\nc=IN IP4 10.0.0.5\r\nt=3208988800 0\r\n"
             "m=audio 5000 RTP/AVP 111 0\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:0 PCMU/8000\r\na=sendrecv\r\n"
             "a=rtcp-mux\r\na=fmtp:111 minptime=10\r\nm=video 5002 RTP/AVP 96\r\nb=AS:512\r\n"
             "a=rtpmap:96 H264/90000\r\na=sendonly\r\n")
    write("sdp", [s.encode() for s in (
        offer,
        "v=0\no=- 1 2 IN IP6 ::1\ns=-\ni=x\nu=http://x\ne=a@x\ne=b@x\np=+1\nc=IN IP6 ff15::101/5/2\nb=CT:9\n"
        "t=0 0\nr=604800 3600 0 90000\nr=7d 1h 0\nz=10 -1h 20\nk=uri:http://x:1/y\na=tool:x\n"
        "m=application 9 UDP/BFCP *\nk=prompt\nc=IN IP4 224.2.1.1/127/3\nm=audio 1/2 RTP/AVP 0\ny=bad\n",
        "v=0\r\ns=x\r\nc=in IP4 1.2.3.4\r\n",
        "v=0\ns=x\nm=audio 1 RTP/AVP 0\na=rtpmap:0\nb=X-YZ:1\n",
    )])
    write("http_response", [b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
                            b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
                            b"HTTP/1.1 200 OK\r\nwob-random: 3\r\nContent-Length: 9\r\n\r\nab",
                            b"HTTP/1.1 200 OK\r\nContent-Length: 68\r\n\r\n"
                            b'{"statusCode":1e30,"offset":"-5","blockCutSize":-9.3e18,"token":"T"}'])
    write("json_converter", [json.dumps(x).encode() for x in (
        {"msgContent": "hi", "userData": "u", "sessionId": "s", "msgType": 1},
        [{"confId": "1", "confName": "c", "members": [{"account": "a"}]}],
        {"playUrl": "rtmp://x/y", "notifyUrl": "http://n", "subNotifications": [1, 2], "telNum": ["1"]},
    )] + [b"{}"])
    write("flv_repair", flv_files())
    # Texts whose nesting hides where the readers skip: quoted values,
    # declarations, references, comments and CDATA of XML, strings and
    # comments of JSON.
    write("nesting_depth", [
        b'<?xml version="1.0" encoding="UTF-8"?><a x="1>2" y=\'/>\'><b/><![CDATA[<c>]]><!-- <d> --></a>',
        b'<a><?xml version="></a>"?><b>&#x</b>x;<c>&#65;&amp;</c></b></a>',
        b'<1 "<a>"><?pi <b>?><!DOCTYPE <c>><e>text</e>',
        b'{"a":[1,{"b":"]]}"}],/* ] */"c":[[]] // ]\n}',
        b"['[', {'k': ']'}]",
        # UTF-8, read as written: references, raw characters, a BOM.
        b'\xef\xbb\xbf<a x="&#x4E2D;\xe4\xb8\xad"><b>caf&#xE9; \xf0\x9f\x98\x80 &#x1F600;</b><c/></a>',
    ])
    write("rtp_video", [b"\x65\x88\x84\x00", b"\x78\x00\x02\x67\x42\x00\x02\x68\xce",
                        b"\x7c\x85\x88\x84", b"\x7c\x45\x00", b"\x90\x80\x01\x9d\x01\x2a", b"\x10\x9d\x01\x2a"])
    write("hardware_message", [json.dumps(x).encode() for x in (
        {"cmd": 83886081, "hardwareId": "B1", "signalIp": "127.0.0.1", "signalPort": 4000, "wifiId": "w"},
        {"cmd": 83886090, "hardwareId": "B1", "videoPort": "8000", "videoSsrc": 12},
        {"cmd": 83886084, "hardwareId": "B1", "verifyResult": 1, "ids": ["a", "b"]},
    )])
    write("crash_dump_name", [b"0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp",
                              b"1001_55_2_3_0_15_student_0a1b2c3d-4e5f-6789-abcd-ef0123456789.dmp", b"_.dmp"])
    # The cloud drive's folder listing (a converted PDF with its folder and
    # pages, a PPT, media, an edu course) and the class-entry answer's
    # courseware records, in the forms the readers take.
    write("course_list", [json.dumps(x).encode() for x in (
        {"statusCode": 0, "data": [
            {"type": 1, "id": 101, "pid": 500, "name": "A.pdf", "fullPath": "/A.pdf", "fileSize": 1000,
             "unavailable": 0, "ext": {"pageCount": 2}},
            {"type": 0, "id": 201, "pid": 500, "name": "A_pdf", "fullPath": "/A_pdf", "unavailable": 0,
             "ext": {"sourceId": 101}},
            {"type": 1, "id": 301, "pid": 201, "name": "1.png", "fullPath": "/A_pdf/1.png", "fileSize": 10,
             "downloadInfoList": [{"mediaStream": 0, "url": "http://127.0.0.1/1.png"}]},
            {"type": 1, "id": 302, "pid": 201, "name": "2.png", "fullPath": "/A_pdf/2.png", "fileSize": 11},
            {"type": 1, "id": 103, "pid": 500, "name": "C.ppt", "fullPath": "/C.ppt", "fileSize": 7, "unavailable": 0,
             "ext": {"pageCount": 1}},
            {"type": 0, "id": 203, "pid": 500, "name": "C_ppt", "fullPath": "/C_ppt", "unavailable": 0,
             "ext": {"sourceId": 103}},
            {"type": 1, "id": 311, "pid": 203, "name": "1-1.png", "fullPath": "/C_ppt/1-1.png", "fileSize": 1},
            {"type": 1, "id": 107, "pid": 500, "name": "v.mp4", "fullPath": "/v.mp4", "fileSize": 70, "unavailable": 0},
            {"type": 1, "id": 104, "pid": 500, "name": "e.edu", "fullPath": "/e.edu",
             "downloadInfoList": [{"mediaStream": 1, "m3u8": "http://127.0.0.1/e.m3u8"}]},
        ]},
        {"statusCode": "0", "data": [{"type": 1, "id": 5, "pid": 500, "name": "s.mp3", "fullPath": "/s.mp3",
                                      "fileSize": 3, "unavailable": 0}]},
        {"status": 0, "info": [
            {"serverInfo": {"id": 101}, "clientInfo": {"actionTime": 5, "sequenceTime": 6, "uuid": "u1",
                                                       "coursewareType": 5, "action": 2, "targetNumber": 2,
                                                       "targetSubNumber": 1}},
            {"serverInfo": {"id": 107}, "clientInfo": {"actionTime": 7, "coursewareType": 4, "action": 3}},
        ]},
    )] + [b"[]"])
    packed_text = b"room text " * 30
    write("chatroom", [b"\x00" + delimited(encode("login/PushMsg.proto", "PushMsgInner", x)) for x in (
        'version: 6000000000 msgType: 14 msgDomain: "{}" msgContent: "hi" msgSender: "s"',
        'msgContent: "%s" msgContentLen: %d' % ("".join("\\%03o" % b for b in zlib.compress(packed_text)),
                                                 len(packed_text)),
        'msgContent: "abc" msgContentLen: 4294967295',
    )] + [b"\x01" + delimited(encode("EnterChatroomResp.proto", "EnterChatroomRespInner",
                                      'creator: "c" onlinecount: -1 entertime: "t"', CHATROOM_SCHEMAS)),
          b"\x02" + delimited(encode("FetchChatroomInfoResp.proto", "FetchChatroomInfoRespInner",
                                      'roomnickname: "n" allmutemode: 1', CHATROOM_SCHEMAS)),
          b"\x03" + delimited(encode("FetchChatroomMembersResp.proto", "FetchChatroomMembersRespInner",
                                      'members { userid: "a" type: 2 } members { nickname: "b" }', CHATROOM_SCHEMAS))])
    write("crash_markfile", [b'{"roler":"student","classid":55,"ssoid":"1001"}', b'{"roler":["x"]}'])
    write("crash_config", [b'<crash host="https://h:443" autoDelete="0" auth="1"/>',
                           b'<?xml version="1.0"?><!-- c --><config><crash host="x"/></config><crash auth="yes"/>'])

    write("rtmp_pull_tags", rtmp_pull_tags())
    write("morva_rtmp_puller", rtmp_pull_tags())
    write("stream_clock", stream_clock())
    write("flv_video", flv_video())
    write("stun", stun_seeds())
    write("aac_frames", aac_frames())

    # Inputs that crashed their targets once.
    # A scaling list's delta of 2^31 - 1: both SPS readers overflowed a
    # signed int adding it; as a tag's body, a sequence header and a unit.
    overflow = sps(320, 240, 2 ** 31 - 1)
    crash("flv_video", "scaling-delta-set", struct.pack(">IH", 0, len(overflow)) + overflow)
    crash("flv_video", "scaling-delta-header", flv_video_header(overflow))
    # A sequence header of five bytes after the stream's own: the engine
    # took the failed parse's empty sets as the stream's.
    good = flv_video_header(sps(320, 240))
    crash("flv_video", "empty-sequence-header", good + struct.pack(">IH", 40, 5) + b"\x17\x00\x00\x00\x00")
    # "AB==" has set bits past its one byte: read as "AA==".
    crash("content_codec", "non-canonical-padding", struct.pack("<I", 0) + b"AB==")
    # A marker nested 1,000 deep: the JSON reader throws past its limit.
    crash("crash_markfile", "nested-1000", b"[" * 1000 + b'"roler"')
    # A configuration nested 50,000 deep: the XML reader recursed per level.
    crash("crash_config", "nested-50000", b"<a>" * 50000)
    # Answers nested past the JSON reader's limit: it threw out of the kit.
    crash("course_list", "nested-1001", b"[" * 1001)
    crash("course_list", "nested-100000", b"[" * 100000)
    # A value inside 1,000 arrays: the guard let it through, the reader threw.
    crash("course_list", "nested-1000-and-a-byte", b"[" * 1000 + b"1")
    # A value inside as many arrays as the reader's limit: the count let it
    # through, the reader threw.
    crash("nesting_depth", "json-at-the-limit", b"[" * 200 + b"1" + b"]" * 200)
    # INFO bodies nested past the stack: the XML reader recursed per level,
    # also where the nesting hid in markup it skips.
    crash("call_sdp", "info-nested-40000", b"<a>" * 40000)
    crash("call_sdp", "info-nested-1000000", b"<a>" * 1000000)
    crash("call_sdp", "info-unknown-quote", b'<1 "' + b"<a>" * 40000 + b'">')
    crash("call_sdp", "info-declaration-quote", b'<a><?xml version="></a>"?>' * 40000)
    crash("call_sdp", "info-references", b"<a>&#x</a>x;" * 40000)
    # Ports of 2^31-1: the RTCP port after each was a signed overflow.
    crash("call_sdp", "port-int-max", b"v=0\r\no=peer 1 1 IN IP4 10.0.0.9\r\ns=-\r\nc=IN IP4 10.0.0.9\r\nt=0 0\r\n"
          b"m=audio 2147483647 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
          b"m=video 2147483647 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
          b"m=video 2147483647 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n")


if __name__ == "__main__":
    main()
