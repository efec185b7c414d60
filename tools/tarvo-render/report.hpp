#pragma once
// What a run tells when it is done: the summary as text for a person, or as one JSON
// object for a script (--json), and the warnings and the error on standard error either
// way. Only what happened is told: a stopped transport has no position it played from,
// and notes the plug-in never got are not counted as sent.

#include <ostream>
#include <string>
#include <vector>

#include "batch.hpp"
#include "options.hpp"
#include "plan.hpp"
#include "render_file.hpp"
#include "stop.hpp"

namespace tarvo_render {

// The error on `err`, and with --json an object saying so on `out`; returns its exit status.
int report_stop(const Options& o, std::ostream& out, std::ostream& err, const Stop& s);

void print_warnings(std::ostream& err, const std::vector<std::string>& warnings);

void print_summary(std::ostream& out, const Options& o, const Plan& plan, const Summary& s);
void print_batch_summary(std::ostream& out, const Options& o, const BatchOutcome& batch);

// One line each.
std::string summary_json(const Options& o, const Plan& plan, const Summary& s,
                         const std::vector<std::string>& warnings);
std::string batch_json(const Options& o, const Plan& plan, const BatchOutcome& batch);

// "Tarvo 0.3.0 (com.github.kelvane.tarvo)"
std::string plugin_label(const Summary& s);

}  // namespace tarvo_render
