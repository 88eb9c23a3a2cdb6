// Conversions among the numeric variant types: rounding half to even and range checks.
#include <cfloat>
#include <cmath>
#include "oleaut/internal.h"

namespace qv::oleaut {
namespace {

typedef __int128 Int128;

// Beyond this every integer target overflows; keeps the casts below defined.
constexpr double kRealLimit = 1e30;

// Splits the value into a sign and an unsigned magnitude, the form ToUnits, ToReal and ToDecimal
// read for integers.
Number FromSigned(int64_t value) {
  Number n;
  n.negative = value < 0;
  // Subtracting from zero in unsigned arithmetic also covers INT64_MIN: its magnitude 2^63 has no
  // int64_t form, so negating the signed value would overflow.
  n.magnitude = n.negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return n;
}

Number FromUnsigned(uint64_t value) {
  Number n;
  n.magnitude = value;
  return n;
}

// The digit count does not affect value itself; it is carried along for ToDecimal, which hands it
// to DecimalFromDouble.
Number FromReal(double value, int significant) {
  Number n;
  n.kind = Number::Real;
  n.real = value;
  n.significant = significant;
  return n;
}

Number FromExact(const Decimal &value) {
  Number n;
  n.kind = Number::Exact;
  n.exact = value;
  return n;
}

// Zero or a negative exponent gives 1. The result fits 64 bits up to exponent 19; callers here use
// 0 for integers and 4 for currency.
uint64_t Power10(int exponent) {
  uint64_t p = 1;
  while (exponent-- > 0) p *= 10;
  return p;
}

// The value in units of 10^-scale, rounded half to even.
HRESULT ToUnits(const Number &n, int scale, Int128 *out) {
  switch (n.kind) {
    case Number::Integer: {
      // Widening before the multiplication matters: a full 64-bit magnitude times 10^4 needs about
      // 78 bits.
      const Int128 units = static_cast<Int128>(n.magnitude) * Power10(scale);
      *out = n.negative ? -units : units;
      return S_OK;
    }
    case Number::Real: {
      // nearbyint follows the current rounding mode, by default ties to even: at scale 0, 2.5
      // gives 2 and 3.5 gives 4.
      const double r = std::nearbyint(n.real * static_cast<double>(Power10(scale)));
      // NaN needs its own test because every ordered comparison with it is false; infinities are
      // caught by the limit.
      if (std::isnan(r) || std::fabs(r) >= kRealLimit) return DISP_E_OVERFLOW;
      *out = static_cast<Int128>(r);
      return S_OK;
    }
    case Number::Exact: {
      Uint128 units = 0;
      // Units of 2^100 or more are refused, so the cast to the signed type and the negation cannot
      // overflow.
      if (!DecimalRound(n.exact, scale, &units) || (units >> 100) != 0) return DISP_E_OVERFLOW;
      *out = n.exact.negative ? -static_cast<Int128>(units) : static_cast<Int128>(units);
      return S_OK;
    }
  }
  return E_UNEXPECTED;
}

// Rounds first and compares afterwards. For a range of 0 to 255, 255.4 becomes 255 and passes,
// 255.5 becomes 256 and overflows, and -0.5 becomes 0 and passes.
HRESULT ToRange(const Number &n, Int128 lowest, Int128 highest, Int128 *out) {
  const HRESULT hr = ToUnits(n, 0, out);
  if (FAILED(hr)) return hr;
  return *out < lowest || *out > highest ? DISP_E_OVERFLOW : S_OK;
}

double ToReal(const Number &n) {
  switch (n.kind) {
    case Number::Integer:
      return n.negative ? -static_cast<double>(n.magnitude) : static_cast<double>(n.magnitude);
    case Number::Real:
      return n.real;
    case Number::Exact:
      return DecimalToDouble(n.exact);
  }
  return 0;
}

// Tests the unrounded value, so 0.3 counts as true for BOOL although it converts to integer 0. NaN
// also compares unequal to zero and counts as true.
bool IsNonZero(const Number &n) {
  switch (n.kind) {
    case Number::Integer:
      return n.magnitude != 0;
    case Number::Real:
      return n.real != 0;
    case Number::Exact:
      return !n.exact.IsZero();
  }
  return false;
}

HRESULT ToDecimal(const Number &n, DECIMAL *out) {
  Decimal exact;
  if (n.kind == Number::Integer) {
    exact = DecimalFromUnsigned(n.magnitude, n.negative, 0);
  } else if (n.kind == Number::Real) {
    // NaN and infinities have no decimal form, so they end here as overflow before any digits are
    // taken.
    if (!std::isfinite(n.real)) return DISP_E_OVERFLOW;
    exact = DecimalFromDouble(n.real, n.significant);
  } else {
    exact = n.exact;
  }
  return DecimalToDec(exact, out) ? S_OK : DISP_E_OVERFLOW;
}

// Integer targets: bits and signedness. A true BOOL read as unsigned keeps all its bits set.
HRESULT ToInteger(const Number &n, int bits, bool isSigned, VARIANT *out) {
  // The shifts are done in 128 bits because bits can be 64, a shift that a 64-bit operand does not
  // allow. With 8 bits the range is -128 to 127 signed, or 0 to 255 unsigned.
  const Int128 one = 1;
  const Int128 highest = isSigned ? (one << (bits - 1)) - 1 : (one << bits) - 1;
  const Int128 lowest = isSigned ? -(one << (bits - 1)) : 0;
  Int128 value = 0;
  // A true BOOL arrives as -1, which the range check would refuse for an unsigned target. To UI1
  // it becomes 255, while an I2 holding -1 still overflows.
  if (n.fromBool && !isSigned && n.negative) {
    value = highest;
  } else {
    const HRESULT hr = ToRange(n, lowest, highest, &value);
    if (FAILED(hr)) return hr;
  }
  out->ullVal = static_cast<ULONGLONG>(value);  // little-endian: narrower members read the low bytes
  return S_OK;
}

}  // namespace

// Reads a variant into the common form that NumberToVariant writes from. Strings, objects, errors
// and NULL are not numbers here and give a type mismatch; EMPTY counts as 0.
HRESULT NumberOf(const VARIANT &v, Number *out) {
  switch (v.vt) {
    case VT_EMPTY: *out = FromUnsigned(0); return S_OK;
    // The flag is set after the assignment, which replaces the whole Number and would wipe it.
    case VT_BOOL: *out = FromSigned(v.boolVal); out->fromBool = true; return S_OK;
    // The cast fixes the sign, since plain char may be unsigned on some platforms.
    case VT_I1: *out = FromSigned(static_cast<int8_t>(v.cVal)); return S_OK;
    case VT_UI1: *out = FromUnsigned(v.bVal); return S_OK;
    case VT_I2: *out = FromSigned(v.iVal); return S_OK;
    case VT_UI2: *out = FromUnsigned(v.uiVal); return S_OK;
    case VT_I4: *out = FromSigned(v.lVal); return S_OK;
    case VT_INT: *out = FromSigned(v.intVal); return S_OK;
    case VT_UI4: *out = FromUnsigned(v.ulVal); return S_OK;
    case VT_UINT: *out = FromUnsigned(v.uintVal); return S_OK;
    case VT_I8: *out = FromSigned(v.llVal); return S_OK;
    case VT_UI8: *out = FromUnsigned(v.ullVal); return S_OK;
    case VT_R4: *out = FromReal(v.fltVal, 7); return S_OK;
    case VT_R8: *out = FromReal(v.dblVal, 15); return S_OK;
    case VT_DATE: *out = FromReal(v.date, 15); return S_OK;
    case VT_CY: {
      // Currency counts ten-thousandths, hence exponent -4: a stored 12345 is 1.2345.
      const Number whole = FromSigned(v.cyVal.int64);
      *out = FromExact(DecimalFromUnsigned(whole.magnitude, whole.negative, -4));
      return S_OK;
    }
    case VT_DECIMAL:
      // Checks the raw fields before they are decoded: at most 28 decimal places, and no sign bits
      // other than DECIMAL_NEG.
      if (v.decVal.scale > 28 || (v.decVal.sign & ~DECIMAL_NEG)) return E_INVALIDARG;
      *out = FromExact(DecimalFromDec(v.decVal));
      return S_OK;
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

// Builds the answer in a local variant and assigns it at the end, so a failed conversion leaves
// out untouched.
HRESULT NumberToVariant(const Number &n, VARTYPE vt, VARIANT *out) {
  VARIANT result;
  VariantInit(&result);
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1: hr = ToInteger(n, 8, true, &result); break;
    case VT_UI1: hr = ToInteger(n, 8, false, &result); break;
    case VT_I2: hr = ToInteger(n, 16, true, &result); break;
    case VT_UI2: hr = ToInteger(n, 16, false, &result); break;
    case VT_I4:
    case VT_INT: hr = ToInteger(n, 32, true, &result); break;
    case VT_UI4:
    case VT_UINT: hr = ToInteger(n, 32, false, &result); break;
    case VT_I8: hr = ToInteger(n, 64, true, &result); break;
    case VT_UI8: hr = ToInteger(n, 64, false, &result); break;
    case VT_BOOL: result.boolVal = IsNonZero(n) ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_R8: {
      result.dblVal = ToReal(n);
      // An infinity that was already in a real source passes through; only an integer or exact
      // value that became infinite is an overflow.
      if (n.kind != Number::Real && std::isinf(result.dblVal)) hr = DISP_E_OVERFLOW;
      break;
    }
    case VT_R4: {
      const double real = ToReal(n);
      // Compared as a double, before narrowing. Infinities fail here, unlike for R8, while NaN
      // passes because the comparison is false.
      if (std::fabs(real) > FLT_MAX) hr = DISP_E_OVERFLOW;
      result.fltVal = static_cast<float>(real);
      break;
    }
    case VT_DATE: {
      result.date = ToReal(n);
      if (!IsValidDate(result.date)) hr = DISP_E_OVERFLOW;
      break;
    }
    case VT_CY: {
      Int128 units = 0;
      hr = ToUnits(n, 4, &units);
      // The limits apply to the scaled count, so the largest currency value is
      // 922337203685477.5807.
      if (SUCCEEDED(hr) && (units < INT64_MIN || units > INT64_MAX)) hr = DISP_E_OVERFLOW;
      result.cyVal.int64 = static_cast<LONGLONG>(units);
      break;
    }
    case VT_DECIMAL: hr = ToDecimal(n, &result.decVal); break;
    default: return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  // The type must be set last: in the standard VARIANT layout a DECIMAL overlays the whole
  // structure, vt included, so writing decVal would overwrite it.
  result.vt = vt;
  *out = result;
  return S_OK;
}

}  // namespace qv::oleaut
