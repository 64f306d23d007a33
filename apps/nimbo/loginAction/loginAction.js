LogUtils.info('nimbo demo started');
