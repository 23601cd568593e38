#!/usr/bin/python3
"""Writes the small Access 2000 (Jet 4) databases that the .mdb import tests read.

    /usr/bin/python3 tests/tools/make_mdb.py tests/data/plandb/sample.mdb
    /usr/bin/python3 tests/tools/make_mdb.py --password Kivora工程2024 tests/data/plandb/sample-password.mdb

The mdbtools commands (mdb-tables, mdb-schema, mdb-export) list and export what it writes.

Standard library only; the output is the same on every run. The file holds the system catalog
MSysObjects and two user tables, tSagyou and 工事事例, with the column types the importer maps:
text (plain UCS-2 and Jet's compressed form, Japanese and ASCII), memo, byte, integer, long
integer, single, double, currency, date/time and yes/no, a few rows and Null values.

Layout of a Jet 4 file (4096-byte pages, little-endian integers):
  page 0  database header: "Standard Jet DB", version 1 at 0x14, and 128 bytes from 0x18 masked
          with the RC4 key stream of the key 0x6b39dac7. In the masked part: 0x3e the page
          encryption key (0: pages are plain), 0x42 the database password (40 bytes of UCS-2,
          each byte xor-ed with the four bytes of the creation date truncated to an integer),
          0x72 the creation date (an OLE date, a double).
  page 1  a data page whose rows are page usage maps (map type 0: a start page, then one bit a
          page): row 0 for the whole file, then two for each table (its pages, its pages with
          free space).
  then    for every table a table definition page (type 0x02: row count, column count, the rows
          of its usage maps, 25 bytes a column, then the column names) and one data page
          (type 0x01: the owning definition page, the row count, row offsets, rows packed from
          the end of the page).
MSysObjects is always the definition on page 2; its rows name the tables, the Id of a table
being the page of its definition.

A row: the column count (2 bytes), the fixed-length values at their offsets, the variable-length
values, the end of the variable data, the start of each variable value in reverse order, the
count of variable columns, and a bit mask with one bit a column (1: not Null; for yes/no columns
the bit is the value).
"""

import argparse
import datetime
import decimal
import struct

PAGE = 4096

BOOL, BYTE, INT, LONG, MONEY, FLOAT, DOUBLE, DATETIME, TEXT, OLE, MEMO = (
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0A, 0x0B, 0x0C)
FIXED_SIZE = {BOOL: 0, BYTE: 1, INT: 2, LONG: 4, MONEY: 8, FLOAT: 4, DOUBLE: 8, DATETIME: 8}

HEADER_KEY = struct.pack('<I', 0x6B39DAC7)
CREATED = datetime.datetime(2024, 4, 1, 9, 0, 0)
TABLES_FOLDER = 0x0F000001  # ParentId of the tables in the catalog
SYSTEM_FLAGS = -0x7FFFFFFE  # 0x80000002: a system table


def rc4_stream(key, length):
    state = list(range(256))
    j = 0
    for i in range(256):
        j = (j + state[i] + key[i % len(key)]) % 256
        state[i], state[j] = state[j], state[i]
    out = bytearray()
    i = j = 0
    for _ in range(length):
        i = (i + 1) % 256
        j = (j + state[i]) % 256
        state[i], state[j] = state[j], state[i]
        out.append(state[(state[i] + state[j]) % 256])
    return bytes(out)


def ole_date(value):
    """Days since 1899-12-30, the time of day as the fraction."""
    delta = value - datetime.datetime(1899, 12, 30)
    return delta.days + delta.seconds / 86400.0


def encode_text(text, compressible):
    """UCS-2; in Jet's compressed form (0xff 0xfe, then one byte a character whose high byte is
    0, a 0x00 byte switching between one and two bytes a character) when that is shorter."""
    plain = text.encode('utf-16-le')
    if not compressible or any(c & 0xFF == 0 for c in map(ord, text)):
        return plain
    out = bytearray(b'\xff\xfe')
    narrow = True
    for ch in text:
        wide = ord(ch) > 0xFF
        if wide == narrow:
            out.append(0)
            narrow = not wide
        out += bytes([ord(ch)]) if narrow else ch.encode('utf-16-le')
    return bytes(out) if len(out) < len(plain) else plain


class Column:
    def __init__(self, name, kind, length=0, compressed=False):
        self.name, self.kind, self.length, self.compressed = name, kind, length, compressed
        self.fixed = kind in FIXED_SIZE
        self.number = self.fixed_offset = self.var_index = 0

    def value_bytes(self, value):
        if self.kind == BYTE:
            return struct.pack('<B', value)
        if self.kind == INT:
            return struct.pack('<h', value)
        if self.kind == LONG:
            return struct.pack('<i', value)
        if self.kind == MONEY:  # scaled by 10 000
            return struct.pack('<q', int(decimal.Decimal(value) * 10000))
        if self.kind == FLOAT:
            return struct.pack('<f', value)
        if self.kind == DOUBLE:
            return struct.pack('<d', value)
        if self.kind == DATETIME:
            return struct.pack('<d', ole_date(value))
        if self.kind == TEXT:
            return encode_text(value, self.compressed)
        if self.kind == MEMO:  # stored inline: length with flag 0x80000000, no long-value page
            data = encode_text(value, self.compressed)
            return struct.pack('<III', len(data) | 0x80000000, 0, 0) + data
        raise ValueError(f'no value of type {self.kind:#x} is written')


class Table:
    def __init__(self, name, columns, rows, system=False):
        self.name, self.columns, self.rows, self.system = name, columns, rows, system
        fixed_offset = var_index = 0
        for number, col in enumerate(columns):
            col.number = number
            if col.fixed:
                col.fixed_offset = fixed_offset
                fixed_offset += FIXED_SIZE[col.kind]
            else:
                col.var_index = var_index
                var_index += 1
        self.fixed_size = fixed_offset
        self.var_columns = [c for c in columns if not c.fixed]
        self.tdef_page = self.data_page = 0
        self.map_rows = (0, 0)  # rows on page 1: pages used, pages with free space

    def pack_row(self, values):
        mask = bytearray((len(self.columns) + 7) // 8)
        fixed = bytearray(self.fixed_size)
        for col, value in zip(self.columns, values):
            present = bool(value) if col.kind == BOOL else value is not None
            if present:
                mask[col.number // 8] |= 1 << (col.number % 8)
            if col.fixed and col.kind != BOOL and value is not None:
                data = col.value_bytes(value)
                fixed[col.fixed_offset:col.fixed_offset + len(data)] = data
        row = bytearray(struct.pack('<H', len(self.columns))) + fixed
        starts = []
        for col in self.var_columns:
            starts.append(len(row))
            value = values[col.number]
            if value is not None:
                row += col.value_bytes(value)
        row += struct.pack('<H', len(row))  # end of the variable data
        for start in reversed(starts):
            row += struct.pack('<H', start)
        row += struct.pack('<H', len(self.var_columns)) + mask
        return bytes(row)

    def definition_page(self):
        head = bytearray(63)
        head[0:2] = b'\x02\x01'
        struct.pack_into('<I', head, 16, len(self.rows))
        head[40] = 0x53 if self.system else 0x4E
        struct.pack_into('<HHH', head, 41, len(self.columns), len(self.var_columns), len(self.columns))
        struct.pack_into('<II', head, 47, 0, 0)  # no indexes
        struct.pack_into('<II', head, 55, (1 << 8) | self.map_rows[0], (1 << 8) | self.map_rows[1])
        body = bytearray()
        for col in self.columns:
            entry = bytearray(25)
            entry[0] = col.kind
            struct.pack_into('<HHH', entry, 5, col.number, col.var_index, col.number)
            if col.kind in (TEXT, MEMO):
                struct.pack_into('<H', entry, 11, 0x0409)  # general sort order
            entry[15] = (0x01 if col.fixed else 0) | 0x02  # fixed length, may be Null
            entry[16] = 0x01 if col.compressed else 0
            struct.pack_into('<H', entry, 21, col.fixed_offset)
            size = FIXED_SIZE.get(col.kind, 0) or (1 if col.kind == BOOL else 0)
            struct.pack_into('<H', entry, 23, col.length * 2 if col.kind == TEXT else size)
            body += entry
        for col in self.columns:
            name = col.name.encode('utf-16-le')
            body += struct.pack('<H', len(name)) + name
        body += b'\xff\xff'  # no per-column long-value maps
        page = bytearray(PAGE)
        page[:63] = head
        page[63:63 + len(body)] = body
        used = 63 + len(body)
        struct.pack_into('<I', page, 8, used - 8)
        struct.pack_into('<H', page, 2, PAGE - used - 8)
        return page

    def data_page_bytes(self):
        return data_page(self.tdef_page, [self.pack_row(r) for r in self.rows])


def data_page(owner, rows):
    page = bytearray(PAGE)
    page[0:2] = b'\x01\x01'
    struct.pack_into('<I', page, 4, owner)
    struct.pack_into('<H', page, 12, len(rows))
    end = PAGE
    for i, row in enumerate(rows):
        end -= len(row)
        page[end:end + len(row)] = row
        struct.pack_into('<H', page, 14 + 2 * i, end)
    free = end - (14 + 2 * len(rows))
    if free < 0:
        raise ValueError('the rows do not fit on one page')
    struct.pack_into('<H', page, 2, free)
    return page


def usage_map(pages):
    bits = bytearray(59)
    for p in pages:
        bits[p // 8] |= 1 << (p % 8)
    return b'\x00' + struct.pack('<I', 0) + bytes(bits)


def header_page(password):
    page = bytearray(PAGE)
    page[0:4] = b'\x00\x01\x00\x00'
    page[4:20] = b'Standard Jet DB\x00'
    struct.pack_into('<I', page, 0x14, 1)
    clear = bytearray(128)  # page bytes 0x18 .. 0x97
    struct.pack_into('<H', clear, 0x3C - 0x18, 1252)
    struct.pack_into('<I', clear, 0x3E - 0x18, 0)  # pages are not encrypted
    date = ole_date(CREATED)
    mask = struct.pack('<i', int(date))
    secret = password.encode('utf-16-le').ljust(40, b'\x00')
    if len(secret) > 40:
        raise ValueError('a database password has at most 20 characters')
    clear[0x42 - 0x18:0x42 - 0x18 + 40] = bytes(b ^ mask[i % 4] for i, b in enumerate(secret))
    struct.pack_into('<H', clear, 0x6E - 0x18, 0x0409)
    struct.pack_into('<d', clear, 0x72 - 0x18, date)
    stream = rc4_stream(HEADER_KEY, 128)
    page[0x18:0x18 + 128] = bytes(c ^ s for c, s in zip(clear, stream))
    return page


def sample_tables():
    d = datetime.datetime
    sagyou = Table('tSagyou', [
        Column('ID', LONG),
        Column('工種名', TEXT, 50, compressed=True),
        Column('Code', TEXT, 10, compressed=True),
        Column('数量', DOUBLE),
        Column('単価', MONEY),
        Column('日数', INT),
        Column('開始日', DATETIME),
        Column('完了', BOOL),
        Column('備考', MEMO, compressed=True),
    ], [
        [1, '土工（掘削）', 'A-01', 1250.5, '3456.78', 12, d(2024, 4, 1), True, '掘削は\r\n二班で行う'],
        [2, 'No.12 stage 工区', 'B-02', 0.1 + 0.2, '-12.3456', -3, d(2024, 12, 31, 17, 45, 30), False,
         'plain memo'],
        [3, None, None, None, None, None, None, False, None],
        [-2147483648, '一　二', 'Z', -1.0e-5, '98765432109.99', 32767, d(1900, 1, 1), True, ''],
    ])
    jirei = Table('工事事例', [
        Column('No', BYTE),
        Column('名称', TEXT, 100),
        Column('直接工事費', MONEY),
        Column('比率', FLOAT),
    ], [
        [255, '国道１号 舗装補修工事', '123456789.1234', 0.25],
        [0, 'Harbour works', None, None],
    ])
    return [sagyou, jirei]


def catalog_table(tables):
    created = CREATED
    columns = [
        Column('Id', LONG),
        Column('ParentId', LONG),
        Column('Name', TEXT, 255, compressed=True),
        Column('Type', INT),
        Column('DateCreate', DATETIME),
        Column('DateUpdate', DATETIME),
        Column('Flags', LONG),
        Column('LvProp', OLE),
    ]
    rows = [[2, TABLES_FOLDER, 'MSysObjects', 1, created, created, SYSTEM_FLAGS, None]]
    rows += [[t.tdef_page, TABLES_FOLDER, t.name, 1, created, created, 0, None] for t in tables]
    return Table('MSysObjects', columns, rows, system=True)


def build(password):
    tables = sample_tables()
    for i, t in enumerate(tables, start=1):
        t.tdef_page, t.data_page, t.map_rows = 2 + 2 * i, 3 + 2 * i, (1 + 2 * i, 2 + 2 * i)
    catalog = catalog_table(tables)
    catalog.tdef_page, catalog.data_page, catalog.map_rows = 2, 3, (1, 2)
    everything = [catalog] + tables

    page_count = 2 + 2 * len(everything)
    maps = [usage_map(range(page_count))]  # row 0: the pages of the file
    for t in everything:
        maps += [usage_map([t.data_page]), usage_map([t.data_page])]
    pages = [header_page(password), data_page(0, maps)]
    for t in everything:
        pages += [t.definition_page(), t.data_page_bytes()]
    return b''.join(pages)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('output')
    parser.add_argument('--password', default='', help='database password (at most 20 characters)')
    args = parser.parse_args()
    with open(args.output, 'wb') as out:
        out.write(build(args.password))


if __name__ == '__main__':
    main()
