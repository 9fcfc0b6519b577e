#pragma once

#include "preparedreport.h"

class Report;

// The calibration page of a template: printed on a blank sheet of the form,
// it shows how far the printer shifts the print, so the operator types the
// difference into the per-printer offsets and the first note lines up.
namespace Calibration {

// Distance of the corner crosses from the paper's edges, mm.
constexpr double CrossInset = 10;

// One page of the template's paper size: millimetre marks along the four
// edges (every millimetre, longer every 5, numbered every 10 from the top-left
// corner), a cross 10 mm in from each corner, the margins as a dashed frame
// and the outline of every object where the first page of a printout puts it
// (laid out with sample data, the template's own variables as the report
// has them), named in small print. `report` holds the template and any data
// and variables already given; it is given sample rows where it has none and
// prepared. False with *error when the template cannot be laid out.
bool page(Report &report, PreparedReport *out, QString *error);

} // namespace Calibration
