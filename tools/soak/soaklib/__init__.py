"""Reliability campaigns for the MERIDOX bridge: kills, slow writers, ECR faults, bad input."""
