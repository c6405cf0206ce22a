#!/usr/bin/env python3
"""Writes the seed frames of the decode fuzzer into corpus/.

Bodies come from protoc --encode over the schema, so the seeds do not depend
on the codec under test. Run from anywhere; rewrites corpus/ in place.
"""
import os
import struct
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA_DIR = os.path.join(HERE, "..", "..", "..", "whiteboard", "src", "protocodec")

SEEDS = [
    ("ShareApplyReq", "head {}"),
    ("GeneralMessage", 'head { authKey: "k" userID: "u1" reqID: 3 roomID: 77 timestamp: 1700000000000 } data: "{\\"type\\":1,\\"drawId\\":\\"a\\"}"'),
    ("TavlaDrawReq", 'head { userID: "u1" reqID: 9 roomID: 77 } data { drawID: "77-0-1-1-u1-1700000000" docID: 0 pageIndex: "1" coordinates: [-0.5, 0.5, 0.25, -0.25] color: -16776961 shapeType: 12 isFinal: true lineSize: 3 drawAreaWidth: 800 drawAreaHeight: 600 drawSeq: 2 }'),
    ("JoinRoomResp", 'head { reqID: 0 roomID: 77 respCode: 0 } docData { docID: 0 totalPage: 50 } docData { docID: 1001 url: "http://h/d" totalPage: 3 filename: "a.pdf" timestamp: 5 currentPage: 2 } curDocID: 1001 curPageIndex: 2 curPagePosition: [0, 0.5] version: "2.1" states: ["isShow", "true"]'),
    ("CreateRoomResp", 'head { reqID: 1 roomID: 77 respCode: 0 } roleIDs: [1, 2] authorities: [-1, 4] version: "2.1"'),
    ("SyncRoomDataResp", 'head { roomID: 77 respCode: 0 } data { drawID: "a" docID: 0 pageIndex: "1" coordinates: [0, 0] timestamp: 10 } data { drawID: "" }'),
    ("AssignMemberAuthNotify", 'head { reqID: 1 roomID: 77 } userID: "u2" roleID: 3 type: true auth: -2147483648'),
    ("DocConvertNotify", 'head { reqID: 5 roomID: 77 } docID: 1002 url: "http://h/c" ext: "png" totalPage: 4 filename: "f.ppt" userID: "u1" result: 0'),
    ("RoomSetStateNotify", 'head { respCode: 0 } key: "isShow" valueNow: "true" updateTimestamp: 18446744073709551615'),
    ("DrawUndoReq", 'head { userID: "u2" roomID: 77 } docID: 0 pageIndex: 1 drawID: "77-0-1-1-u2-1" type: true'),
    ("DocImageMoveReq", 'head { userID: "u2" roomID: 77 } docID: 1001 pageIndex: 1 coordinates: [0, -0.4]'),
    ("ReplaySnapshot", 'curRoomID: 1 timestamp: 2 states: "a" data { drawID: "x" }'),
]


def frame(name, body, sequence):
    tail = struct.pack(">I", len(name) + 1) + name.encode() + b"\0" + body + struct.pack(">I", sequence)
    return struct.pack(">I", len(tail)) + tail


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for i, (name, text) in enumerate(SEEDS, 1):
        body = subprocess.run(["protoc", "-I", SCHEMA_DIR, "--encode=" + name, "rpc_interface.proto"],
                              input=text.encode(), check=True, capture_output=True).stdout
        with open(os.path.join(out, "%02d-%s.bin" % (i, name)), "wb") as f:
            f.write(frame(name, body, i))
    with open(os.path.join(out, "00-keepalive.bin"), "wb") as f:
        f.write(b"\0\0\0\0")


if __name__ == "__main__":
    main()
