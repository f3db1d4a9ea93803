"""Builders for the benchmark's input files; generate.py puts them together."""
