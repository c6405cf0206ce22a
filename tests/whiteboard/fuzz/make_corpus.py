#!/usr/bin/env python3
"""Writes the seed inputs of the whiteboard's fuzz targets: frames of the decoder into
corpus/, the room handlers' into corpus_room/, texts into corpus_server_json/ and
corpus_h5/, and the inputs that once crashed a target into crashes/.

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


# Forwarded document and page messages for the room service's handlers
# (room 1000, as the room fuzz target holds it).
ROOM_SEEDS = [
    ("ShareDocReq", 'head { userID: "B" reqID: 1 roomID: 1000 } docID: 1001 pageIndex: 3 pageNum: 9 localDocPath: "b.pdf"'),
    ("ShareDocReq", 'head { userID: "B" reqID: 2 roomID: 1000 } docID: 5 pageIndex: 2 pageNum: 4 timestamp: 9'),
    ("GotoPageReq", 'head { userID: "B" reqID: 3 roomID: 1000 } docID: 0 pageIndex: 7'),
    ("RemoveShareDocReq", 'head { userID: "B" reqID: 4 roomID: 1000 } beDeletedDocID: 1001 beSharedDocID: 0 pageIndex: 1 timestamp: 3'),
    ("DocConvertNotify", 'head { reqID: 5 roomID: 1000 } docID: 1002 url: "http://h/c" totalPage: 4 filename: "f.ppt" userID: "B" result: 0'),
    ("RemoveWbPageReq", 'head { userID: "B" reqID: 6 roomID: 1000 } docID: 0 handlePage: 2 handleType: 1'),
]

SERVER_JSON_SEEDS = [
    b'{"restServers":["r:1","r:2"],"roomServers":["a:1","b:2"],"fileServers":["127.0.0.1:8088"],"curRestServer":"r:2"}',
    b'{"roomServers":["a:1"],"curRoomServers":[{"roomId":7,"server":"a:1"},{"roomId":8}]}',
    b'{"code":0,"data":{"token":"t","userId":"u"}}',
]

# The first byte picks the H5 entry (see h5_fuzz.cpp); the rest is its input.
H5_SEEDS = [
    b'\x00[{"docId":1,"pageIndex":2}]',
    b'\x01{"type":"open","page":1}',
    b'\x02{"pk":1}',
    b'\x03',
    b'\x07',
]


def encode(name, text):
    return subprocess.run(["protoc", "-I", SCHEMA_DIR, "--encode=" + name, "rpc_interface.proto"],
                          input=text.encode(), check=True, capture_output=True).stdout


def fresh(folder):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for old in os.listdir(path):
        os.remove(os.path.join(path, old))
    return path


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for i, (name, text) in enumerate(SEEDS, 1):
        with open(os.path.join(out, "%02d-%s.bin" % (i, name)), "wb") as f:
            f.write(frame(name, encode(name, text), i))
    with open(os.path.join(out, "00-keepalive.bin"), "wb") as f:
        f.write(b"\0\0\0\0")

    out = fresh("corpus_room")
    for i, (name, text) in enumerate(ROOM_SEEDS, 1):
        with open(os.path.join(out, "%02d-%s.bin" % (i, name)), "wb") as f:
            f.write(frame(name, encode(name, text), i))
    for folder, seeds in (("corpus_server_json", SERVER_JSON_SEEDS), ("corpus_h5", H5_SEEDS)):
        out = fresh(folder)
        for i, seed in enumerate(seeds):
            with open(os.path.join(out, "%02d.bin" % i), "wb") as f:
                f.write(seed)

    # Inputs that crashed a target once. A 45-byte share of 2^31-1 pages:
    # the member made one page object per announced page.
    out = os.path.join(HERE, "crashes", "room")
    os.makedirs(out, exist_ok=True)
    share = 'head { userID: "B" reqID: 1 roomID: 1000 } docID: 1001 pageIndex: 1 pageNum: 2147483647'
    with open(os.path.join(out, "share-of-2147483647-pages.bin"), "wb") as f:
        f.write(frame("ShareDocReq", encode("ShareDocReq", share), 1))


if __name__ == "__main__":
    main()
