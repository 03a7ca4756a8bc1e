"""Batch conversion on a Dask cluster (veldra.dask.convert_many): not written yet."""
