#pragma once

#include "scene.h"

// Height of the piston pin above the crank axis for a crank at angle phi from
// top dead centre (slider-crank with the cylinder axis through the crank axis).
double piston_pin_height(double crank_radius, double rod_length, double phi);

// The twin-crank mechanism posed with crank angle theta (radians) on the front
// shaft; the back shaft turns the other way through the gears.
Scene build_mechanism(double theta);
