// Times of sunrise and sunset by the NOAA solar equations (after Meeus).
#pragma once

enum class SunEvent { Rise = 1, Set = 2 };

class TSunTime {
 public:
  // Takes today's date from the program's clock and the local time zone's
  // offset at today's midnight, daylight saving included.
  TSunTime();

  // Degrees; latitude positive north, longitude positive west. Each is kept
  // as sign, degrees, minutes and seconds of arc, every part truncated.
  void SetPlace(double latitude, double longitude);

  // The event of today in minutes after midnight UTC; false when the sun does
  // not rise or set that day at the place.
  bool EventMinutesUtc(SunEvent event, double& minutes) const;
  // The event of today as a local date-time; 0 when there is none.
  double EventLocal(SunEvent event) const;

  int year = 0, month = 0, day = 0;
  double offsetHours = 0;  // local time minus UTC

 private:
  double latitude_ = 0, longitude_ = 0;
};

// The local time zone's offset from UTC in hours at midnight of the date.
double LocalOffsetHoursAtMidnight(int year, int month, int day);
