/*
 * Computes local sunrise and sunset for a date and place with solar-position series. The date
 * becomes a Julian day, then centuries from a fixed epoch, and from those follow the sun's
 * longitude, its declination and the equation of time. EventMinutesUtc finds an event in minutes
 * after UTC midnight in two passes. EventLocal adds that to the date as a day fraction shifted by
 * the local offset at midnight.
 */
#include "platform/system/suntime.h"

#include <cmath>
#include <ctime>

#include "platform/system/clock.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
double Rad(double deg) { return deg * kPi / 180; }
double Deg(double rad) { return rad * 180 / kPi; }

// Sign, whole degrees, whole minutes and whole seconds of arc.
double ToArcSeconds(double value) {
  // Fractions of a second are dropped: 10.00014 is only 0.504 seconds past 10 degrees, so it
  // becomes 10.0.
  const double a = std::fabs(value);
  const double d = std::trunc(a);
  const double m = std::trunc((a - d) * 60);
  const double s = std::trunc(((a - d) * 60 - m) * 60);
  const double r = d + m / 60 + s / 3600;
  return value < 0 ? -r : r;
}

double JulianDay(int year, int month, int day) {
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year; b is the Gregorian century correction.
  if (month <= 2) {
    year -= 1;
    month += 12;
  }
  const double a = std::floor(year / 100.0);
  const double b = 2 - a + std::floor(a / 4);
  // For 1 January 2000: year 1999, month 13, a 19, b −13, giving 2452653 + 428 + 1 − 13 − 1524.5 =
  // 2451544.5.
  return std::floor(365.25 * (year + 4716)) + std::floor(30.6001 * (month + 1)) + day + b - 1524.5;
}

double Century(double jd) { return (jd - 2451545.0) / 36525.0; }
double JulianDayOf(double t) { return t * 36525.0 + 2451545.0; }

double MeanLongitude(double t) {
  double l = std::fmod(280.46646 + t * (36000.76983 + 0.0003032 * t), 360.0);
  return l < 0 ? l + 360 : l;
}
double MeanAnomaly(double t) { return 357.52911 + t * (35999.05029 - 0.0001537 * t); }
double Eccentricity(double t) { return 0.016708634 - t * (0.000042037 + 0.0000001267 * t); }

double EquationOfCentre(double t) {
  const double m = Rad(MeanAnomaly(t));
  return std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) + std::sin(2 * m) * (0.019993 - 0.000101 * t) +
         std::sin(3 * m) * 0.000289;
}

double ApparentLongitude(double t) {
  const double omega = 125.04 - 1934.136 * t;
  return MeanLongitude(t) + EquationOfCentre(t) - 0.00569 - 0.00478 * std::sin(Rad(omega));
}

double Obliquity(double t) {
  const double seconds = 21.448 - t * (46.8150 + t * (0.00059 - t * 0.001813));
  const double mean = 23.0 + (26.0 + seconds / 60.0) / 60.0;
  return mean + 0.00256 * std::cos(Rad(125.04 - 1934.136 * t));
}

double Declination(double t) {
  return Deg(std::asin(std::sin(Rad(Obliquity(t))) * std::sin(Rad(ApparentLongitude(t)))));
}

// Minutes of time.
double EquationOfTime(double t) {
  const double y = std::pow(std::tan(Rad(Obliquity(t)) / 2), 2);
  const double l0 = Rad(MeanLongitude(t));
  const double e = Eccentricity(t);
  const double m = Rad(MeanAnomaly(t));
  const double v = y * std::sin(2 * l0) - 2 * e * std::sin(m) + 4 * e * y * std::sin(m) * std::cos(2 * l0) -
                   0.5 * y * y * std::sin(4 * l0) - 1.25 * e * e * std::sin(2 * m);
  return Deg(v) * 4;
}

// Hour angle of the sun's centre at zenith 90.833 degrees, in radians;
// NaN when the sun stays above or below that all day.
double HourAngle(double latitude, double declination) {
  const double lat = Rad(latitude), dec = Rad(declination);
  // The acos of a value beyond ±1 is NaN, which passes through EventAt into EventMinutesUtc's
  // false result.
  return std::acos(std::cos(Rad(90.833)) / (std::cos(lat) * std::cos(dec)) - std::tan(lat) * std::tan(dec));
}

double SolarNoonUtc(double t, double longitude) {
  // Noon is in minutes after UTC midnight: 720 at longitude 0, moved 4 minutes per degree (1440
  // minutes over 360 degrees). The equation of time is evaluated first near the day and then again
  // at the noon estimated from it.
  const double first = Century(JulianDayOf(t) + longitude / 360.0);
  const double noon = 720 + longitude * 4 - EquationOfTime(first);
  const double second = Century(JulianDayOf(t) - 0.5 + noon / 1440.0);
  return 720 + longitude * 4 - EquationOfTime(second);
}

double EventAt(double t, double latitude, double longitude, SunEvent event) {
  double ha = HourAngle(latitude, Declination(t));
  // Rise and set use the same hour angle with opposite signs, placing them symmetrically about
  // noon.
  if (event == SunEvent::Set) ha = -ha;
  return 720 + 4 * (longitude - Deg(ha)) - EquationOfTime(t);
}

}  // namespace

double LocalOffsetHoursAtMidnight(int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  std::tm local{};
  if (when == std::time_t(-1) || !localtime_r(&when, &local)) return 0;
  // tm_gmtoff counts seconds east of UTC, so 3600 gives 1.0; a date that mktime cannot represent
  // gives 0.
  return local.tm_gmtoff / 3600.0;
}

TSunTime::TSunTime() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  year = now.wYear;
  month = now.wMonth;
  day = now.wDay;
  offsetHours = LocalOffsetHoursAtMidnight(year, month, day);
}

void TSunTime::SetPlace(double latitude, double longitude) {
  latitude_ = ToArcSeconds(latitude);
  longitude_ = ToArcSeconds(longitude);
}

bool TSunTime::EventMinutesUtc(SunEvent event, double& minutes) const {
  const double jd = JulianDay(year, month, day);
  const double t = Century(jd);
  // First pass at the day's solar noon, second at the first pass's time.
  const double noon = Century(jd + SolarNoonUtc(t, longitude_) / 1440.0);
  const double first = EventAt(noon, latitude_, longitude_, event);
  minutes = EventAt(Century(jd + first / 1440.0), latitude_, longitude_, event);
  // A NaN from either pass makes the call fail, and EventLocal then returns 0.
  return std::isfinite(first) && std::isfinite(minutes);
}

double TSunTime::EventLocal(SunEvent event) const {
  double minutes;
  if (!EventMinutesUtc(event, minutes)) return 0;
  // The day number is floored to midnight, then minutes and offset become a day fraction: 360 UTC
  // minutes at offset +2 add (6 + 2) / 24 = 0.333, and a total past 24 hours or below 0 falls on
  // the next or previous day.
  return std::floor(EncodeDateTime(year, month, day, 0, 0, 0, 0)) + (minutes / 60 + offsetHours) / 24;
}
