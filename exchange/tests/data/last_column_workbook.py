# A workbook whose rows hold a cell in the last column (XFD, 16384): a title
# row, three QSOs (date, time, call in A to C, the name in XFD), then rows
# with nothing but a number in XFD. Written by openpyxl:
#   python3 last_column_workbook.py <file.xlsx> <rows after the titles>
# With 1048575 rows it fills a sheet; read by widening each row to the last
# column that took five minutes.
import datetime
import sys

import openpyxl

path, rows = sys.argv[1], int(sys.argv[2])
wb = openpyxl.Workbook()
ws = wb.active
for column, title in ((1, 'Date'), (2, 'Time'), (3, 'Call'), (16384, 'Name')):
    ws.cell(row=1, column=column, value=title)
qsos = (('DL1ABC', 'Hans'), ('K1ABC', 'Bob'), ('JA1XYZ', 'Taro'))
for i, (call, name) in enumerate(qsos):
    row = 2 + i
    ws.cell(row=row, column=1, value=datetime.date(2024, 3, 5))
    ws.cell(row=row, column=2, value=datetime.time(12, 3 + i))
    ws.cell(row=row, column=3, value=call)
    ws.cell(row=row, column=16384, value=name)
for row in range(2 + len(qsos), rows + 2):
    ws.cell(row=row, column=16384, value=1)
wb.save(path)
