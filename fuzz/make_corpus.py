#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/.

whole_run seeds follow the input layout of whole_run_fuzzer.cpp: an 8-byte
head (date, option bits, break point, fault point, fault kind, week), then
darudazo.cfg, the nodelist and bbslist.bbs, separated by SEPARATOR. One seed
is the sample board of sample/; the others vary one thing each.

line_parser seeds: a first byte (even: configuration lines, odd: "zone,net"
and node lines), then lines separated by LF.

Run it from anywhere; it rewrites the corpus files it owns and leaves any
other file in the corpus directories alone.
"""

import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
SEPARATOR = b"\xff\xfe\xfd"
RECORD_SIZE = 345

VARN_SET, NO_LIST, NO_BBS_CONFIG, SHORT_BBS_CONFIG, READ_ONLY_LIST = 1, 2, 4, 8, 16


def dos(text):
    return text.replace("\n", "\r\n").encode("cp437")


def head(year=1993, month=4, day=14, bits=0, break_at=0, fail_at=0, fault=0, last_week=False):
    return bytes([year - 1980, month - 1, day - 1, bits, break_at, fail_at, fault, int(last_week)])


def record(name, sysop, phone, fill):
    data = bytearray([fill]) * RECORD_SIZE
    for offset, capacity, text in ((0, 40, name), (41, 35, sysop), (77, 15, phone)):
        raw = text.encode("cp437")[:capacity]
        data[offset] = len(raw)
        data[offset + 1:offset + 1 + len(raw)] = raw
    return bytes(data)


def whole_run(config, nodelist, bbs_list, **options):
    return head(**options) + config + SEPARATOR + nodelist + SEPARATOR + bbs_list


NET_512 = dos(
    ";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : 31337\n"
    "Zone,2,Europe,Amsterdam,Piet_Example,31-20-5550000,9600,CM\n"
    "Host,511,Net_511,Berlin,Max_Roe,49-30-1000,9600,CM\n"
    ",1,Spree_BBS,Berlin,Ida_Roe,49-30-555111,2400,CM\n"
    "Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
    ",5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
    "Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"
    ",7,Night_Owl_BBS,Munich,Ann_Doe,49-89-222222,2400,XA\n"
    ",9,Harbour_Light_BBS,Dachau,Anna_Example,49-8131-333333,9600,CM,XX,HST,V42B\n"
    ";\n"
    ",10,Past_The_End_BBS,Munich,Tom_Doe,49-89-444444,9600,CM\n") + b"\x1a"

LIST = (record("Old Mill BBS", "Otto Miller", "49-89-900001", 0x11)
        + record("Lakeside", "Lena Berg", "49-89-900002", 0x22)
        + record("Castle Gate", "Carl Stein", "49-89-900003", 0x33))

# A list of today: zone 1 first, Unix line ends, Internet-only nodes that
# share a placeholder phone, a comment and a blank line inside the net.
WORLD_LIST = (
    b";A FidoNet Nodelist for Friday, December 18, 2026 -- Day number 352 : 04242\n;\n"
    b"Zone,1,North_America,Springfield,Zone_Coordinator,1-1-1000,9600,CM\n"
    b"Host,512,Net_512,Springfield,Max_Example,1-512-1000,9600,CM\n"
    b",1,Night_Owl_BBS,Springfield,Lena_Miller,1-512-555001,9600,CM\n"
    b"Zone,2,Europe,Rivertown,Zone_Coordinator,49-2-1000,9600,CM\n"
    b"Region,24,Region_24,Springfield,Lena_Example,49-24-1000,9600,CM\n"
    b",1,Night_Castle_BBS,Springfield,Otto_Stone,49-24-555001,9600,CM\n"
    b"Host,512,Net_512,Munich,Jane_Roe,49-89-1000,9600,CM\n"
    b"Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\n"
    b",1,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
    b";S Net 512 meets on the first Friday\n"
    b",3,Silver_Mill_BBS,Munich,Paul_Hart,-Unpublished-,300,CM,IBN,INA:node3.example.net\n"
    b",4,Old_Mill_BBS,Munich,Eva_Doe,-Unpublished-,300,CM,IBN,INA:node4.example.net\n"
    b",5,Lake_Mill_BBS,Munich,Tom_Brandt,00-00-000000,300,CM,IBN\n"
    b"Pvt,7,Quiet_Mill_BBS,Munich,Max_Lund,-Unpublished-,9600,CM\n"
    b"\n"
    b",11,Red_Mill_BBS,Munich,Jan_Roe,49-89-123456,9600,MO,XW\n"
    b",12,Stone_Mill_BBS,Munich,Lena_Kraus,49-89-900002,9600,CM\n"
    b",14,Windy_Mill_BBS,Munich,Mia_Fischer,49-89-555014,9600,CM\n"
    b"Host,2448,Net_2448,Springfield,Lena_Example,49-2448-1000,9600,CM\n"
    b",1,Night_Mill_BBS,Springfield,Otto_Stone,49-2448-555001,9600,CM\n")
WHOLE_NET = dos("NODELIST nodes.txt\nMYNET 512\nMYZONE 2\nWHOLENET\n")

DIRECT = dos("NODELIST nodes.txt\nMYNET 512\nMYZIP 49-89-\nHEADERLINE Systems in our net\n")
WEEKLY = dos("NODELIST NODELIST.???\nNODEPATH NL\nMYNET 512\nLISTNONCM\nLISTMO\n")


def whole_run_seeds():
    sample = ROOT / "sample"
    yield "sample-board", whole_run(
        (sample / "darudazo.cfg").read_bytes(), (sample / "nodes" / "NODELIST.099").read_bytes(),
        (sample / "data" / "bbslist.bbs").read_bytes(), bits=VARN_SET)
    yield "direct", whole_run(DIRECT, NET_512, LIST)
    yield "weekly-this-week", whole_run(WEEKLY, NET_512, LIST)
    yield "weekly-last-week", whole_run(WEEKLY, NET_512, LIST, last_week=True)
    yield "weekly-new-year", whole_run(WEEKLY, NET_512, LIST, year=1994, month=1, day=3)
    yield "standard-input", whole_run(dos("MYNET 512\nNOANSISTUFF\n"), NET_512, LIST)
    yield "new-list", whole_run(DIRECT, NET_512, b"", bits=NO_LIST | VARN_SET)
    yield "duplicate", whole_run(DIRECT, NET_512, LIST + record("Alpha", "John", "49-89-222222", 0))
    yield "short-record", whole_run(DIRECT, NET_512, LIST + b"\x05short")
    yield "read-only-list", whole_run(DIRECT, NET_512, LIST, bits=READ_ONLY_LIST)
    yield "no-config-bbs", whole_run(DIRECT, NET_512, LIST, bits=NO_BBS_CONFIG)
    yield "short-config-bbs", whole_run(DIRECT, NET_512, LIST, bits=SHORT_BBS_CONFIG)
    yield "no-configuration", whole_run(b"", NET_512, LIST)
    yield "break", whole_run(DIRECT, NET_512, LIST, break_at=40)
    yield "short-write", whole_run(DIRECT, NET_512, LIST, fail_at=37, fault=2)
    yield "short-footer", whole_run(DIRECT, NET_512, LIST, fail_at=46, fault=2)
    yield "failed-open", whole_run(DIRECT, NET_512, LIST, fail_at=25, fault=1)
    yield "lists-to-stdout", whole_run(dos("NODELIST nodes.txt\nMYNET 512\nANSIPATH\nASCIIPATH\n"), NET_512, LIST)
    yield "whole-net", whole_run(WHOLE_NET, WORLD_LIST, LIST)
    yield "whole-net-break", whole_run(WHOLE_NET, WORLD_LIST, LIST, break_at=45)
    yield "whole-net-not-found", whole_run(dos("NODELIST nodes.txt\nMYNET 2448\nMYZONE 3\nWHOLENET\n"), WORLD_LIST, LIST)


def line_parser_seeds():
    yield "config-keywords", b"\x00" + (
        b"nodelist NODELIST.???\nNodeList=NODELIST.???\nNODELIST  NODELIST.???\nNODELISTNODELIST.???\n"
        b" NODELIST x\nMYNETWORK 2401\nMYZON 2\nMYZONE\nNODEPATH\nNODEPATH C:\\FD \n"
        b"HEADERLINE Systems in our net\nFOOTERLINE Press a key\nHEADERLINE\n"
        b"FOOTERLINE " + b"x" * 69 + b"\nLISTMO\nLISTNONCM\nNOANSISTUFF\nANSIPATH a\nASCIIPATH b\n"
        b"MOSTRING =MO=\nFREQSTRING f\nCMSTRING c\nNOCMSTRING n\nMYZIP 49-89-\n\x81nodelist \x84\n"
        b"WHOLENET\nwholenet off\nWHOLENE\n")
    yield "node-lines", b"\x01" + (
        b"2,512\n,5,Alpha_Point_BBS,Munich,John_Doe,49-89-123456,9600,CM,XA,V32B\n"
        b"Hub,100,Hub_Alpha,Munich,Jane_Roe,49-89-1111,9600,CM\nPvt,7,Beta_BBS,Bonn,Max_Roe,-Unpublished-,300\n"
        b",8,Gamma_BBS,Bonn,Ann_Doe,49-228-555,2400\n;S Net 512 news\n;\n"
        b"Host,513,Net_513,Bonn,Max_Roe,49-228-1000,9600,CM\nZone,1,x\n"
        b",9,Hex,Town,Op,1-2-3,$FFFF,CM\n,9,Neg,Town,Op,1-2-3,-1,CM\n,9,Big,Town,Op,1-2-3,99999999999,CM\n"
        b",1," + b"N_" * 30 + b",Town," + b"S" * 40 + b",49-89-123456789012,  +2400,CM,MO,XX,HST,V32B\n")


def main():
    for target, seeds in (("whole_run", whole_run_seeds()), ("line_parser", line_parser_seeds())):
        directory = CORPUS / target
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in seeds:
            (directory / f"seed-{name}").write_bytes(data)


if __name__ == "__main__":
    main()
