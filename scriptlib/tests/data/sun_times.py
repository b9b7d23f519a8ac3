#!/usr/bin/python3
# Writes sun_times.csv: sunrise and sunset times from an independent producer
# (python3-astral) for the sun-time built-ins' test.
#   /usr/bin/python3 sun_times.py > sun_times.csv
# Columns: time zone, local date, latitude, longitude (positive west, as the
# scripts give it), event (rise or set), the local date-time as days since
# 1899-12-30, 0 when the sun does not rise or set that day. The local offset
# is the zone's offset at local midnight of the date.
import datetime
from zoneinfo import ZoneInfo

from astral import Astral, AstralError

DATES = ["2026-01-15", "2026-03-29", "2026-06-21", "2026-10-25", "2026-12-21"]
# The producer's first pass is at midnight rather than at the solar noon:
# far north its times move by minutes (at Reykjavik 2 to 2.5 minutes from
# the converged time, where ours stay within seconds), so Tromso is taken only
# on its polar days.
PLACES = [
    ("Europe/Paris", 48.85, 2.35, DATES),
    ("Europe/Paris", 48.85, -2.35, DATES),
    ("America/New_York", 40.7128, -74.006, DATES),
    ("Australia/Sydney", -33.8688, 151.2093, DATES),
    ("Europe/Oslo", 59.9139, 10.7522, DATES),
    ("Europe/Oslo", 69.6492, 18.9553, ["2026-06-21", "2026-12-21"]),
    ("Asia/Tokyo", 35.6762, 139.6503, DATES),
    ("UTC", 89.0, 0.0, DATES),
]
EPOCH = datetime.datetime(1899, 12, 30)

astral = Astral()
print("zone,date,latitude,longitude,event,value")
for zone, lat, lon, dates in PLACES:
    tz = ZoneInfo(zone)
    for d in dates:
        day = datetime.date.fromisoformat(d)
        midnight = datetime.datetime(day.year, day.month, day.day, tzinfo=tz)
        offset = midnight.utcoffset()
        for event, calc in (("rise", astral.sunrise_utc), ("set", astral.sunset_utc)):
            try:
                utc = calc(day, lat, lon)
                local = utc.replace(tzinfo=None) + offset
                value = (local - EPOCH) / datetime.timedelta(days=1)
            except AstralError:
                value = 0.0
            print(f"{zone},{d},{lat},{-lon},{event},{value:.8f}")
