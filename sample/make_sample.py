#!/usr/bin/env python3
"""Writes the sample board that scripts/demo converts.

Every system, name and number in it is made up. The files are DOS files:
CR LF line ends, a Ctrl-Z after the nodelist, code page 437 text. Run it
from anywhere; it rewrites the files beside it, or writes them to the
directory given as its argument:

  make_sample.py [DIRECTORY]

  darudazo.cfg          the configuration, in the board's directory
  nodes/NODELIST.099    the weekly nodelist of Friday 9 April 1993, named
                        outright in darudazo.cfg, so any date will do
  data/config.bbs       the BBS package's configuration (VARN=data)
  data/bbslist.bbs      the BBS list, holding three systems already
"""

import pathlib
import struct
import sys

HERE = pathlib.Path(__file__).resolve().parent

RECORD_SIZE = 345
BBS_CONFIG_SIZE = 9711


def dos(lines):
    """The lines as one DOS text, each ended with CR LF."""
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines)


def crc16(data):
    """CRC-16 with polynomial 0x1021, as nodelists carry one of their body."""
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return crc


NODELIST_BODY = [
    ";S",
    ";S  Sample nodelist of the Darudazo project, zone 2 segment.",
    ";S  Every system, name and phone number in it is made up.",
    ";S",
    ";",
    "Zone,2,Europe_Sample_Zone,Brussels,Zone_Coordinator,32-2-5550100,9600,CM,XA,V32B,V42B",
    ";",
    "Region,24,Bavaria_South,Munich,Region_Coordinator,49-89-5550001,9600,CM,XA,V32B,V42B",
    ";",
    "Host,510,Net_510_Danube,Ulm,Net_Coordinator,49-731-5550100,9600,CM,XA,HST",
    ",1,Danube_Harbour,Ulm,Karl_Example,49-731-5550101,9600,CM,XA,V32B,V42B",
    ",2,Cathedral_BBS,Ulm,Lena_Example,49-731-5550102,2400,XA,V22",
    "Pvt,3,Ulm_Private,Ulm,Rolf_Example,-Unpublished-,2400",
    ";",
    "Host,511,Net_511_Lech,Augsburg,Net_Coordinator,49-821-5550100,9600,CM,XA,V32B",
    ",1,Fugger_Town_BBS,Augsburg,J\u00f6rg_Example,49-821-5550101,9600,CM,XX,V32,V42B",
    ",2,Puppet_Box,Augsburg,Susi_Example,49-821-5550102,14400,CM,XA,HST,V32B",
    ";",
    "Host,512,Net_512_Isar,Munich,Jane_Roe,49-89-5550100,9600,CM,XA,V32B,V42B",
    "Hub,100,Hub_Munich_North,Munich,Hans_Example,49-89-5550110,9600,CM,XA,HST,V32B",
    ",1,Alpha_Point_BBS,Munich,John_Doe,49-89-5550123,9600,CM,XA,V32B,V42B",
    ",2,Isar_Mailbox,Munich,Maria_M\u00fcller,49-89-5550124,9600,CM,XX,V32,V42B",
    ",3,Night_Owl_BBS,Munich,Tom_Night,49-89-5550125,2400,XA,V22",
    ",4,Bavarian_Mail_Point,Freising,Eva_Example,49-8161-55501234,9600,CM,MO,V32B",
    "Pvt,5,Private_Point,Munich,Max_Roe,-Unpublished-,2400",
    ",6,Long_Distance_Link_BBS,Dachau,Otto_Example,49-8131-5550126,19200,CM,XR,HST,V32B,V42B",
    "Hold,7,Sleeping_Giant_BBS,Munich,Ann_Doe,49-89-5550127,2400,XA",
    "Down,8,Thunderstorm_BBS,Munich,Ulf_Example,49-89-5550128,9600,CM",
    ";S Net 512 meets every first Tuesday of the month",
    ",9,Frequent_Request_Box,Munich,Ida_Example,49-89-5550129,38400,CM,XA,XX,HST,V32B,V42B",
    ";",
    "Host,513,Net_513_Amper,F\u00fcrstenfeldbruck,Net_Coordinator,49-8141-5550100,9600,CM,XA",
    ",1,Amper_Valley_BBS,F\u00fcrstenfeldbruck,Gabi_Example,49-8141-5550101,9600,CM,V32B",
    ";",
    "Region,25,Bavaria_North,Nuremberg,Region_Coordinator,49-911-5550001,9600,CM,XA,V32B",
    ";",
    "Host,520,Net_520_Pegnitz,Nuremberg,Net_Coordinator,49-911-5550100,9600,CM,XA,HST",
    ",1,Castle_Hill_BBS,Nuremberg,Fritz_Example,49-911-5550101,9600,CM,XA,V32B,V42B",
    ",2,Gingerbread_Mail,Nuremberg,Lotte_Example,49-911-5550102,2400,MO",
]


def nodelist():
    body = dos(NODELIST_BODY)
    first = (";A FidoNet Nodelist for Friday, April 9, 1993 -- Day number 099 : %d"
             % crc16(body))
    return dos([first]) + body + b"\x1a"


CONFIG_LINES = [
    "; Darudazo configuration of the sample board (made up).",
    "NODEPATH nodes",
    "NODELIST NODELIST.099",
    "MYZONE 2",
    "MYNET 512",
    "MYZIP 49-89-",
    "LISTMO",
    "; LISTNONCM would also list the systems without CM.",
    "HEADERLINE Boards in and around Munich",
    "FOOTERLINE Press enter to go back",
]


def counted(text, capacity):
    data = text.encode("cp437")[:capacity]
    return bytes([len(data)]) + data + bytes(capacity - len(data))


def list_record(name, sysop, phone, baud, hours, address, comment, rest):
    record = (counted(name, 40) + counted(sysop, 35) + counted(phone, 15)
              + struct.pack("<H", baud) + counted(hours, 11) + counted(address, 15)
              + counted("varnholt?", 10) + counted(comment, 60))
    # The rest of the record is the BBS package's own; made-up bytes here,
    # different in every record, so that a run shows which one it copies.
    record += (rest * RECORD_SIZE)[:RECORD_SIZE - len(record)]
    assert len(record) == RECORD_SIZE
    return record


def bbs_list():
    return b"".join([
        list_record("Harbour Light BBS", "Anna Example", "49-431-5550123", 9600,
                    "24 hrs.", "2:240/12", "V32 V32B ", b"\x00"),
        list_record("Old Town Exchange", "Bernd Example", "49-30-5550456", 2400,
                    "=NOT= 24h.", "2:2410/7", "", b"\x20"),
        list_record("M\u00fcnchner Kindl Box", "Carla Example", "49-89-5550999", 14400,
                    "24 hrs.", "2:512/99", "HST offers Freq", b"SAMPLE-REST-"),
    ])


def bbs_config():
    # Darudazo reads this file through without looking at its content.
    head = counted("Darudazo sample board", 40) + counted("Sample Sysop", 35)
    return head + bytes(BBS_CONFIG_SIZE - len(head))


def main():
    target = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else HERE
    files = {
        "darudazo.cfg": dos(CONFIG_LINES),
        "nodes/NODELIST.099": nodelist(),
        "data/config.bbs": bbs_config(),
        "data/bbslist.bbs": bbs_list(),
    }
    for name, data in files.items():
        path = target / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
    assert len(files["data/config.bbs"]) == BBS_CONFIG_SIZE


if __name__ == "__main__":
    main()
